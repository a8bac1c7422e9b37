#!/usr/bin/python3
"""What a screen reader reads of the running program, through AT-SPI.

Runs the real program on a private X server, with a private PulseAudio server whose only sink
is a null one, inside the D-Bus session that CTest starts for it (dbus-run-session), and reads
its accessible tree with pyatspi the way Orca does: roles, names, descriptions, relations,
states, actions and the events that tell a screen reader that something changed. The tree is
read before a key is chosen, after one is chosen, and while a recording plays.

Usage: atspi_tree_test.py <program> <recordings folder>
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

CAPTION = "Quarvelo - Versão 1.0"
PLAYERS = ["Tocar Primitiva", "Tocar Harmônica", "Tocar Melódica"]
GRIDS = {
    "Primitiva": "O acorde da dominante é menor.",
    "Harmônica": "O acorde da dominante torna-se maior. Entretanto existe uma segunda aumentada.",
    "Melódica": "A segunda aumentada torna-se maior. Quando descendente, esta escala usa a forma "
    "primitiva.",
}
LIST_LABEL = "Escolha a escala"
FIRST_KEY = "Lá Menor - Nenhuma Alteração"
HEADER_ROLES = {pyatspi.ROLE_TABLE_COLUMN_HEADER, pyatspi.ROLE_TABLE_ROW_HEADER,
                pyatspi.ROLE_COLUMN_HEADER, pyatspi.ROLE_ROW_HEADER}
WAIT_LIMIT = 30.0  # seconds; generous for a loaded machine, never reached when things work


class Session:
    """Xvfb, PulseAudio and the program, with the event listeners of a screen reader."""

    def __init__(self, program, recordings):
        self.scratch = tempfile.mkdtemp(prefix="quarvelo-atspi-")
        self.processes = []
        self.events = []
        # Registered before the program starts, so that its bridge knows from the start that
        # someone listens, as it would with Orca running.
        self.listener = pyatspi.Registry
        for kind in ("object:state-changed", "object:property-change:accessible-name"):
            self.listener.registerEventListener(self.on_event, kind)
        # Wakes the loop regularly so that waits can check their deadline.
        GLib.timeout_add(50, lambda: True)
        self.display = self.start_x_server()
        self.pulse_server = self.start_pulseaudio()
        environment = dict(os.environ)
        environment.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "PULSE_SERVER": self.pulse_server,
            "HOME": self.scratch,
            "XDG_RUNTIME_DIR": self.scratch,
        })
        environment.pop("WAYLAND_DISPLAY", None)
        self.program = self.spawn([program], cwd=recordings, env=environment)
        self.app = wait_for(self.find_application, "the program on the accessibility bus")
        # Read what the program says now, not what an earlier reply left in the cache.
        self.app.set_cache_mask(Atspi.Cache.NONE)
        self.frame = wait_for(lambda: self.find_frame(), "the window in the accessible tree")

    def spawn(self, command, **options):
        process = subprocess.Popen(command, **options)
        self.processes.append(process)
        return process

    def start_x_server(self):
        read_end, write_end = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                    "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        return ":" + number

    def start_pulseaudio(self):
        socket = os.path.join(self.scratch, "native")
        environment = dict(os.environ, HOME=self.scratch, XDG_RUNTIME_DIR=self.scratch,
                           PULSE_RUNTIME_PATH=self.scratch)
        environment.pop("DISPLAY", None)
        self.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                    "--use-pid-file=no", "--disable-shm=yes", "-F", "/dev/null",
                    f"--load=module-native-protocol-unix auth-anonymous=1 socket={socket}",
                    "--load=module-null-sink sink_name=quarvelo_test",
                    "--load=module-always-sink"],
                   env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(socket), "the PulseAudio server's socket")
        return "unix:" + socket

    def close(self):
        for kind in ("object:state-changed", "object:property-change:accessible-name"):
            self.listener.deregisterEventListener(self.on_event, kind)
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def on_event(self, event):
        self.events.append((event.type, event.source, event.detail1))

    def find_application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == self.program.pid:
                return app
        if self.program.poll() is not None:
            raise RuntimeError(f"the program ended with {self.program.returncode}")
        return None

    def find_frame(self):
        windows = [child for child in self.app if child is not None]
        return windows[0] if len(windows) == 1 else None

    def find_all(self, predicate):
        return pyatspi.findAllDescendants(self.frame, predicate)

    def find(self, role, name):
        found = self.find_all(lambda node: node.getRole() == role and node.name == name)
        if len(found) != 1:
            raise AssertionError(f"{len(found)} objects of role {role} named {name!r}")
        return found[0]

    def events_of(self, source, kind):
        return [detail for (event_kind, event_source, detail) in self.events
                if event_kind == kind and event_source == source]

    def enabled_events(self, source):
        """The enabled and the sensitive changes, which come in pairs."""
        return (self.events_of(source, "object:state-changed:enabled"),
                self.events_of(source, "object:state-changed:sensitive"))


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(condition, what, limit=WAIT_LIMIT):
    """Runs the event loop until the condition gives a true value, which it returns."""
    deadline = time.monotonic() + limit
    context = GLib.MainContext.default()
    while True:
        pump()
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        context.iteration(True)


def states(node):
    return node.getState()


def action_names(node):
    action = node.queryAction()
    return [action.getName(index) for index in range(action.nActions)]


def press(node):
    action = node.queryAction()
    names = action_names(node)
    if "Press" not in names:
        raise AssertionError(f"{node.name!r} has no Press action: {names}")
    return action.doAction(names.index("Press"))


def relation_targets(node, relation_type):
    targets = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == relation_type:
            targets += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return targets


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def spoken(node):
    """A line in the order a screen reader announces a focused control."""
    labels = [target.name for target in relation_targets(node, pyatspi.RELATION_LABELLED_BY)]
    parts = labels or [node.name]
    if labels and node.name and node.name not in labels:
        parts.append(node.name)
    parts.append(node.getRoleName())
    if node.getRole() == pyatspi.ROLE_TEXT:
        parts.append(text_of(node))
    if node.description:
        parts.append(node.description)
    state_set = states(node)
    if state_set.contains(pyatspi.STATE_SELECTED):
        parts.append("selected")
    if not state_set.contains(pyatspi.STATE_SENSITIVE):
        parts.append("unavailable")
    return ", ".join(parts)


class AccessibleTreeTest(unittest.TestCase):
    """One program run; the cases run in name order: before a key, after it, while playing."""

    session = None

    @classmethod
    def setUpClass(cls):
        cls.session = Session(sys.argv[1], sys.argv[2])

    @classmethod
    def tearDownClass(cls):
        if cls.session:
            cls.session.close()

    def players(self):
        return [self.session.find(pyatspi.ROLE_PUSH_BUTTON, name) for name in PLAYERS]

    def grids(self):
        return {name: self.session.find(pyatspi.ROLE_TABLE, name) for name in GRIDS}

    def key_list(self):
        lists = self.session.find_all(lambda node: node.getRole() == pyatspi.ROLE_COMBO_BOX)
        self.assertEqual(len(lists), 1)
        return lists[0]

    def key_field(self):
        fields = [child for child in self.key_list() if child.getRole() == pyatspi.ROLE_TEXT]
        self.assertEqual(len(fields), 1)
        return fields[0]

    def note_names(self, grid):
        table = grid.queryTable()
        return [table.getAccessibleAt(1, column).name for column in range(table.nColumns)]

    def print_spoken(self, title):
        print(f"\n{title}:")
        for grid in self.grids().values():
            print("  " + spoken(grid))
            print("    current cell: " + spoken(grid.queryTable().getAccessibleAt(1, 0)))
        for node in [self.key_list(), self.key_field(), *self.players()]:
            print("  " + spoken(node))

    def check_players(self, enabled):
        for player in self.players():
            with self.subTest(player=player.name):
                state_set = states(player)
                self.assertEqual(state_set.contains(pyatspi.STATE_ENABLED), enabled)
                self.assertEqual(state_set.contains(pyatspi.STATE_SENSITIVE), enabled)
                self.assertTrue(state_set.contains(pyatspi.STATE_FOCUSABLE))
                self.assertIn("Press", action_names(player))

    # Before a key is chosen.

    def test_1_the_window_is_a_frame_named_by_its_caption(self):
        frame = self.session.frame
        self.assertEqual(frame.getRole(), pyatspi.ROLE_FRAME)
        self.assertEqual(frame.name, CAPTION)
        fillers = self.session.find_all(lambda node: node.getRole() == pyatspi.ROLE_FILLER)
        self.assertEqual([node.name for node in fillers], [])

    def test_1_each_player_is_a_push_button_that_shows_disabled(self):
        self.check_players(enabled=False)
        for player in self.players():
            self.assertEqual(player.getRole(), pyatspi.ROLE_PUSH_BUTTON)
            # Qt names the key in the language of its translations.
            self.assertIn(player.queryAction().getKeyBinding(
                action_names(player).index("Press")), {"Space", "Espaço"})

    def test_1_each_grid_is_described_by_its_hint_and_has_no_headers(self):
        for name, grid in self.grids().items():
            with self.subTest(grid=name, aspect="hint"):
                self.assertEqual(grid.description, GRIDS[name])
            with self.subTest(grid=name, aspect="cells"):
                table = grid.queryTable()
                self.assertEqual((table.nRows, table.nColumns), (2, 13))
                self.assertEqual(grid.childCount, 26)
                self.assertEqual([table.getColumnHeader(c) for c in range(13)], [None] * 13)
                self.assertEqual([table.getRowHeader(r) for r in range(2)], [None] * 2)
                headers = pyatspi.findAllDescendants(
                    grid, lambda node: node.getRole() in HEADER_ROLES)
                self.assertEqual([node.name for node in headers], [])
                tonic = table.getAccessibleAt(0, 0)
                self.assertEqual(tonic.getRole(), pyatspi.ROLE_TABLE_CELL)
                self.assertEqual(tonic.name, f"{name}, Tônica")
                self.assertEqual(table.getAccessibleAt(1, 0).name, f"{name}, Tônica")

    def test_1_the_key_list_is_labelled_and_holds_its_text(self):
        key_list = self.key_list()
        labels = relation_targets(key_list, pyatspi.RELATION_LABELLED_BY)
        self.assertEqual([label.name for label in labels], [LIST_LABEL])
        self.assertEqual(labels[0].getRole(), pyatspi.ROLE_LABEL)
        self.assertEqual([target.getRole() for target in relation_targets(
            labels[0], pyatspi.RELATION_LABEL_FOR)], [pyatspi.ROLE_COMBO_BOX])
        self.assertEqual(key_list.name, "Escala Menor")
        field = self.key_field()
        self.assertEqual(field.name, LIST_LABEL)
        self.assertEqual(text_of(field), "Escala Menor")

    def test_1_pressing_a_disabled_player_does_nothing(self):
        # Its effect, were there one, would be a play or the error box, and either would still
        # be there once the next key is chosen (the box is modal).
        press(self.players()[0])
        self.print_spoken("Before a key")

    # After a key is chosen with the keyboard.

    def test_2_choosing_a_key_enables_the_players_with_events(self):
        session = self.session
        session.events.clear()
        field = self.key_field()
        x, y, width, height = field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool = ["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2),
                   "click", "1", "key", "Down"]
        subprocess.run(xdotool, check=True, env=dict(os.environ, DISPLAY=session.display))
        wait_for(lambda: text_of(self.key_field()) == FIRST_KEY, "the first key in the list")
        players = self.players()
        wait_for(lambda: all(session.enabled_events(p) == ([1], [1]) for p in players),
                 "the players' enabled events")
        self.check_players(enabled=True)
        # The press before the key left no box and no play behind.
        self.assertEqual(len([child for child in session.app if child is not None]), 1)

    def test_2_the_grids_read_the_notes_of_the_key(self):
        for name, grid in self.grids().items():
            with self.subTest(grid=name):
                notes = self.note_names(grid)
                self.assertEqual(notes[0], f"{name}, Tônica: Lá")
                self.assertEqual(notes[12], notes[0])
                self.assertEqual(len([note for note in notes if ": " in note]), 8)
                self.assertEqual(grid.description, GRIDS[name])
                tonic = grid.queryTable().getAccessibleAt(1, 0)
                renamed = self.session.events_of(tonic, "object:property-change:accessible-name")
                self.assertNotEqual(renamed, [], "the tonic's new name was announced")

    def test_2_the_key_list_keeps_its_label(self):
        key_list = self.key_list()
        labels = relation_targets(key_list, pyatspi.RELATION_LABELLED_BY)
        self.assertEqual([label.name for label in labels], [LIST_LABEL])
        self.assertEqual(key_list.name, FIRST_KEY)
        self.assertEqual(self.key_field().name, LIST_LABEL)
        self.print_spoken("After a key")

    # Moving in a grid with the keyboard.

    def test_3_moving_in_a_grid_announces_the_current_cell(self):
        session = self.session
        session.events.clear()
        # From the key list, Shift+Tab goes back to the third grid; Right moves its current cell
        # and, as a click does, switches its header to the degree numbers.
        subprocess.run(["xdotool", "key", "shift+Tab", "Right"], check=True,
                       env=dict(os.environ, DISPLAY=session.display))
        table = self.grids()["Melódica"].queryTable()
        cell = table.getAccessibleAt(1, 2)
        subprocess.run(["xdotool", "key", "Right"], check=True,
                       env=dict(os.environ, DISPLAY=session.display))
        wait_for(lambda: 1 in session.events_of(cell, "object:state-changed:focused"),
                 "the focus event of the current cell")
        cell_states = states(cell)
        self.assertTrue(cell_states.contains(pyatspi.STATE_FOCUSED))
        self.assertTrue(cell_states.contains(pyatspi.STATE_SELECTED))
        self.assertFalse(states(table.getAccessibleAt(1, 1)).contains(pyatspi.STATE_FOCUSED))
        # The grid's focus went to its current cell first, and on with each move.
        for column, expected in ((0, [1, 0]), (1, [1, 0])):
            self.assertEqual(session.events_of(table.getAccessibleAt(1, column),
                                               "object:state-changed:focused"), expected)
        # Two moves, two switches: the names are back, and each cell says its own.
        self.assertEqual(cell.name, "Melódica, Sobretônica: Si")
        self.assertEqual(table.getAccessibleAt(1, 0).name, "Melódica, Tônica: Lá")
        print(f"\nMoving in a grid:\n  {spoken(cell)}")

    # While a recording plays.

    def test_4_a_press_plays_and_the_button_follows_the_play(self):
        session = self.session
        session.events.clear()
        first, second, third = self.players()
        self.assertTrue(press(second))
        wait_for(lambda: session.enabled_events(second) == ([0], [0]),
                 "the button's disabled events at the start of the play")
        playing = states(second)
        self.assertFalse(playing.contains(pyatspi.STATE_ENABLED))
        self.assertFalse(playing.contains(pyatspi.STATE_SENSITIVE))
        for other in (first, third):
            self.assertTrue(states(other).contains(pyatspi.STATE_ENABLED))
        # A press while it plays is ignored like a mouse press on the greyed button.
        press(second)
        print(f"\nWhile playing:\n  {spoken(second)}")
        wait_for(lambda: session.enabled_events(second) == ([0, 1], [0, 1]),
                 "the button's enabled events at the end of the play")
        self.assertTrue(states(second).contains(pyatspi.STATE_ENABLED))
        self.assertTrue(states(second).contains(pyatspi.STATE_SENSITIVE))
        for other in (first, third):
            self.assertEqual(session.enabled_events(other), ([], []))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1], verbosity=2)
