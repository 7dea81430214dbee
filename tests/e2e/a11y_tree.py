#!/usr/bin/python3
"""What assistive technologies see of one program, as AT-SPI gives it.

Usage:
  a11y_tree.py PID
      Prints its accessible tree, one JSON object a node in tree order, each with its depth,
      role, name, description, states, relations (type -> names of the targets), attributes
      and, where the node has text, its text.
  a11y_tree.py --grab-focus PID ROLE NAME
      Asks the first node of that role and name to take the focus, as a screen reader's
      "move to" does; fails when there is none or it refused.
  a11y_tree.py --watch-focus
      Prints one JSON line for every node that gains the focus on the bus, as a screen reader
      hears of it: its role, name and the name of the document it is in (empty when none),
      and its parent's, until it is ended. It prints {"ready": true} once it listens.

The accessibility bus is the one of the session bus in DBUS_SESSION_BUS_ADDRESS. The web
page's nodes belong to the page engine's processes; the tree reaches them through the view's
node, as a screen reader does.
"""
import json
import sys

import pyatspi


def text_of(accessible):
    try:
        text = accessible.queryText()
    except NotImplementedError:
        return None
    # U+FFFC stands for each child with text of its own.
    return text.getText(0, min(text.characterCount, 4000))


def rows(accessible, depth, out):
    relations = {}
    for relation in accessible.getRelationSet():
        targets = [relation.getTarget(i) for i in range(relation.getNTargets())]
        relations[pyatspi.relationToString(relation.getRelationType())] = [
            t.name for t in targets if t is not None]
    row = {
        "depth": depth,
        "role": accessible.getRoleName(),
        "name": accessible.name,
        "description": accessible.description,
        "states": sorted(pyatspi.stateToString(s) for s in accessible.getState().getStates()),
        "relations": relations,
        "attributes": dict(a.split(":", 1) for a in accessible.getAttributes() if ":" in a),
    }
    text = text_of(accessible)
    if text:
        row["text"] = text
    out.append(row)
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            rows(child, depth + 1, out)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find(accessible, role, name):
    if accessible.getRoleName() == role and accessible.name == name:
        return accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        found = find(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def document_of(accessible):
    node = accessible
    while node is not None:
        if node.getRoleName() == "document web":
            return node.name
        node = node.parent
    return ""


def watch_focus():
    def on_focus(event):
        if not event.detail1:
            return
        source = event.source
        parent = source.parent
        print(json.dumps({"role": source.getRoleName(), "name": source.name,
                          "document": document_of(source),
                          "parent_role": parent.getRoleName() if parent is not None else "",
                          "parent_name": parent.name if parent is not None else ""},
                         ensure_ascii=False), flush=True)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    print(json.dumps({"ready": True}), flush=True)
    pyatspi.Registry.start()


def main():
    if sys.argv[1] == "--watch-focus":
        watch_focus()
        return
    if sys.argv[1] == "--grab-focus":
        app = application(int(sys.argv[2]))
        node = find(app, sys.argv[3], sys.argv[4]) if app is not None else None
        if node is None or not node.queryComponent().grabFocus():
            sys.exit(1)
        return
    app = application(int(sys.argv[1]))
    out = []
    if app is not None:
        rows(app, 0, out)
    json.dump(out, sys.stdout, indent=0, ensure_ascii=False)
    print()


if __name__ == "__main__":
    main()
