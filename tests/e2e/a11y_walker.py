"""An accessibility client that walks an application's whole tree over and over, as an object
review or a screen reader's flat review does, and never lets go of what it has met: every
object of earlier walks is asked again after it may have gone away. It also listens to the
events a screen reader listens to and reads each event's source at once.

Usage: a11y_walker.py PID STATS_FILE [INTERVAL_S]
Runs until terminated; writes how many walks, objects and gone objects it met to STATS_FILE
(JSON, rewritten after every walk)."""

import json
import os
import signal
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning)

PID = int(sys.argv[1])
STATS = sys.argv[2]
INTERVAL = float(sys.argv[3]) if len(sys.argv) > 3 else 0.05
# Objects of this many earlier walks are kept and asked again (stale ones included).
KEEP_WALKS = 40

stats = {"walks": 0, "objects": 0, "gone": 0, "events": 0, "stale_reads": 0, "last_walk_s": 0.0}
running = True


def stop(*_):
    global running
    running = False


signal.signal(signal.SIGTERM, stop)
signal.signal(signal.SIGINT, stop)


def app_root():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        try:
            child = desktop.get_child_at_index(i)
            if child is not None and child.get_process_id() == PID:
                return child
        except GLib.Error:
            continue
    return None


def read(node):
    """What a reader asks of each object; returns its children ([] once it is gone)."""
    node.clear_cache()
    node.get_name()
    node.get_role()
    node.get_description()
    node.get_state_set().contains(Atspi.StateType.SHOWING)
    node.get_index_in_parent()
    text = node.get_text_iface() if hasattr(node, "get_text_iface") else None
    if text is not None:
        text.get_text(0, text.get_character_count())
    children = []
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            children.append(child)
    return children


def read_more(node):
    """What a reader asks of an object an event came from: its relations, actions, box."""
    read(node)
    node.get_relation_set()
    node.get_attributes()
    node.get_extents(Atspi.CoordType.SCREEN)
    action = node.get_action_iface() if hasattr(node, "get_action_iface") else None
    if action is not None:
        for i in range(action.get_n_actions()):
            action.get_action_name(i)


def walk(root, met):
    """Every object under root, hidden ones too (depth first)."""
    stack = [root]
    seen = 0
    while stack and seen < 5000:
        node = stack.pop()
        seen += 1
        try:
            children = read(node)
        except (GLib.Error, RuntimeError, TypeError):
            stats["gone"] += 1
            continue
        met.append(node)
        stack.extend(reversed(children))
    return seen


SOURCES = []  # what events came from since the last walk, read after it


def on_event(event):
    stats["events"] += 1
    if event.source is not None and len(SOURCES) < 60:
        SOURCES.append(event.source)


def read_sources():
    while SOURCES:
        node = SOURCES.pop()
        try:
            read_more(node)
        except (GLib.Error, RuntimeError, TypeError):
            stats["gone"] += 1


def pump():
    ctx = GLib.MainContext.default()
    while ctx.iteration(False):
        pass


def main():
    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:children-changed", "object:state-changed", "object:property-change",
                 "object:text-changed", "object:text-caret-moved", "object:visible-data-changed",
                 "object:selection-changed", "object:active-descendant-changed",
                 "window:activate", "window:deactivate", "window:create", "window:destroy", "focus:"):
        listener.register(kind)
    held = []  # the objects of the last walks, kept past their life on purpose
    root = None
    while running:
        begun = time.monotonic()
        pump()
        if root is None:
            root = app_root()
        if root is not None:
            met = []
            try:
                stats["objects"] = walk(root, met)
            except GLib.Error:
                root = None
            read_sources()
            # Ask again what earlier walks met (a second ago, several seconds ago): some of it
            # was deleted meanwhile.
            for old in held[-2:-1] + held[:1]:
                for node in old[::3]:
                    stats["stale_reads"] += 1
                    try:
                        node.clear_cache()
                        node.get_name()
                        node.get_state_set()
                        for i in range(node.get_child_count() + 1):  # one past the end too
                            node.get_child_at_index(i)
                        node.get_index_in_parent()
                    except (GLib.Error, RuntimeError, TypeError):
                        stats["gone"] += 1
            held.append(met)
            del held[:-KEEP_WALKS]
            stats["walks"] += 1
        pump()
        stats["last_walk_s"] = round(time.monotonic() - begun, 3)
        stats["max_walk_s"] = max(stats.get("max_walk_s", 0.0), stats["last_walk_s"])
        with open(STATS + ".tmp", "w") as f:
            json.dump(stats, f)
        os.replace(STATS + ".tmp", STATS)
        time.sleep(max(0.0, INTERVAL - (time.monotonic() - begun)))
    del listener
    return 0


if __name__ == "__main__":
    sys.exit(main())
