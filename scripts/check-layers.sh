#!/usr/bin/env bash
# Fails when a file of the program includes one from a layer above its own, when a toolkit-free
# rule includes a toolkit header, when a file outside the web view includes WebKit, when a file
# opens a namespace its folder does not give (core/ and the windows are tradewick, components/
# is tradewick::components), or when the bench includes a test's header. The layers, lowest
# first:
#   core/ < components/ < about_window/ < main_window/ < main.cpp
# (the main window opens the About window, never the other way round).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o -path ./build-sanitized -prune -o \
        \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's#^\./##')
fi

rank() {
    case "$1" in
    core/*) echo 0 ;;
    components/*) echo 1 ;;
    about_window/*) echo 2 ;;
    main_window/*) echo 3 ;;
    main.cpp) echo 4 ;;
    *) echo -1 ;;
    esac
}

failures=0
fail() {
    echo "$1" >&2
    failures=$((failures + 1))
}

checked=0
for file in "${files[@]}"; do
    own=$(rank "$file")
    case "$file" in bench/*) ;; *) [[ $own -ge 0 ]] || continue ;; esac
    checked=$((checked + 1))
    while IFS=: read -r line text; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$text")
        if [[ $file == bench/* ]]; then
            [[ $target == tests/* || $target == */tests/* ]] &&
                fail "$file:$line: the bench includes a test's header ($target)"
            continue
        fi
        theirs=$(rank "$target")
        if [[ $theirs -gt $own ]]; then
            fail "$file:$line: includes $target, a layer above its own"
        fi
        if [[ $file == core/* && $target =~ ^(gtk|gdk|gtkmm|gdkmm|giomm|glibmm|webkit|JavaScriptCore|jsc|atk|sigc)[^/]*/ ]]; then
            fail "$file:$line: a toolkit-free rule includes $target"
        fi
        if [[ $target =~ ^(webkit|webkit2|JavaScriptCore|jsc)/ && $file != components/web_view* ]]; then
            fail "$file:$line: only the web view includes WebKit ($target)"
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
    case "$file" in
    components/*) want=tradewick::components ;;
    bench/*) continue ;;
    *) want=tradewick ;;
    esac
    while IFS=: read -r line name; do
        [[ $name == "$want" ]] || fail "$file:$line: opens namespace $name; its folder's is $want"
    done < <(grep -noE '^namespace tradewick[A-Za-z_:]*' "$file" | sed 's/namespace //' || true)
done

# Nor through an include directory of its own.
if grep -nE 'include_directories.*tests/' bench/CMakeLists.txt >&2; then
    fail "bench/CMakeLists.txt: the bench reads headers from the tests' folders"
fi

if [[ $failures -gt 0 ]]; then
    echo "$failures place(s) against the layers" >&2
    exit 1
fi
echo "$checked files include only their own layer and those below it"
