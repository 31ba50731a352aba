#!/usr/bin/python3
"""The window as a screen reader sees it, through AT-SPI.

Starts kormo-utilities on the sample character, listens for the report's lines as they are
announced, answers the Convert confirmation with キャンセル, then visits every page and fails on an
interactive control without a name or a description, and on a report whose text cannot be read.
Run under a display and a session bus: xvfb-run dbus-run-session -- check_accessible.py PROGRAM BASE
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

PROGRAM, BASE_FILE = sys.argv[1], sys.argv[2]
INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TREE,
    pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_SLIDER,
}
problems = []
inserted = []
checked = set()


def fail(text):
    problems.append(text)


def find_app(timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == "kormo-utilities":
                return app
        time.sleep(0.3)
    return None


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find(root, role, name=None):
    for node, _ in walk(root):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def wait_for(predicate, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        found = predicate()
        if found:
            return found
        pump(0.2)
    return None


def pump(seconds):
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while time.time() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def on_insert(event):
    try:
        if event.source is not None and event.source.name == "詳細":
            inserted.append(event.any_data)
    except Exception:  # an object gone meanwhile
        pass


def check_named(root, where):
    for node, _ in walk(root):
        role = node.getRole()
        if role not in INTERACTIVE:
            continue
        if not node.getState().contains(pyatspi.STATE_SHOWING):
            continue  # another page's, a closed menu's, or Qt's hidden tab scroll buttons
        checked.add(f"{node.getRoleName()} {node.name}")
        label = f"{where}: {node.getRoleName()} under {node.parent.getRoleName() if node.parent else '-'}"
        if not node.name.strip():
            fail(f"{label} has no name")
        elif role not in (pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU) \
                and not node.description.strip():
            fail(f"{label} '{node.name}' has no description")


def main():
    pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    env.pop("QT_QPA_PLATFORM", None)
    process = subprocess.Popen([PROGRAM, BASE_FILE], env=env)
    try:
        app = find_app()
        if app is None:
            print("kormo-utilities did not appear on the accessibility bus", file=sys.stderr)
            return 1
        question = wait_for(lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "キャンセル"))
        if question is None:
            fail("the Convert confirmation never showed")
        else:
            question.queryAction().doAction(0)
        pump(1)
        if not inserted or not any("Open: " in text for text in inserted):
            fail(f"the report's lines were not announced as inserted text: {inserted[:3]!r}")

        window = find(app, pyatspi.ROLE_FRAME)
        report = find(window, pyatspi.ROLE_TEXT, "詳細")
        if report is None:
            fail("no text named 詳細 (the report area)")
        else:
            text = report.queryText().getText(0, -1)
            lines = text.split("\n")
            if len(lines) < 5 or not any(line.startswith("Open: ") for line in lines):
                fail(f"the report's text is not readable: {text[:200]!r}")

        for index in range(find(window, pyatspi.ROLE_PAGE_TAB_LIST).childCount):
            tab = find(window, pyatspi.ROLE_PAGE_TAB_LIST).getChildAtIndex(index)
            if tab.getRole() != pyatspi.ROLE_PAGE_TAB:
                continue
            name = tab.name
            try:
                tab.queryAction().doAction(0)
            except GLib.GError as error:
                print(f"switching to {name}: {error}", file=sys.stderr)
            pump(0.5)
            check_named(window, name)
        check_named(find(app, pyatspi.ROLE_MENU_BAR), "menu")
        if len(checked) < 20:
            fail(f"only {len(checked)} controls were looked at: {sorted(checked)}")
    finally:
        process.terminate()
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            fail("the window did not end on SIGTERM")
    for problem in dict.fromkeys(problems):
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
