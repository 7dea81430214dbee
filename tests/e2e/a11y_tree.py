#!/usr/bin/python3
"""Prints what assistive technologies see of one program, as AT-SPI gives it: its accessible
tree, one JSON object a node in tree order, each with its depth, role, name, description,
states, relations (type -> names of the targets) and attributes.

Usage: a11y_tree.py PID
The accessibility bus is the one of the session bus in DBUS_SESSION_BUS_ADDRESS."""
import json
import sys

import pyatspi


def rows(accessible, depth, out):
    relations = {}
    for relation in accessible.getRelationSet():
        targets = [relation.getTarget(i) for i in range(relation.getNTargets())]
        relations[pyatspi.relationToString(relation.getRelationType())] = [
            t.name for t in targets if t is not None]
    out.append({
        "depth": depth,
        "role": accessible.getRoleName(),
        "name": accessible.name,
        "description": accessible.description,
        "states": sorted(pyatspi.stateToString(s) for s in accessible.getState().getStates()),
        "relations": relations,
        "attributes": dict(a.split(":", 1) for a in accessible.getAttributes() if ":" in a),
    })
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            rows(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    out = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            rows(app, 0, out)
    json.dump(out, sys.stdout, indent=0, ensure_ascii=False)
    print()


if __name__ == "__main__":
    main()
