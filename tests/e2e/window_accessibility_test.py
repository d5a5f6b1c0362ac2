#!/usr/bin/env python3
"""The Linux window as a screen reader meets it, through the accessibility bus (AT-SPI).

Runs the program's test build on a private Xvfb with a private session bus, on which the
accessibility bus and its registry start as they do in a desktop session, and says there that a
screen reader runs. Everything is read the way a reader reads it: roles, names and relations of the
accessible objects, the focused object, the events the program sends. Keys go in through the X
server (xdotool). The program posts to localhost:18443, where the recording HTTPS server of the
tests answers; ctest runs this in a network namespace of its own, so the port is free.

    window_accessibility_test.py --program tts-tool-e2e --server tts-test-https-server
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, Gio, GLib  # noqa: E402

PROGRAM = SERVER = None
PATIENCE = 30  # seconds; generous for a sanitizer build on a loaded machine
ADDRESS = 'https://localhost:18443/audio/a.mp3'
PROMPT = '请输入文本最多300字'
VOICES = '发音人列表'


def wait_until(predicate, timeout=PATIENCE):
    """Calls `predicate` until it gives something true, serving the bus's events meanwhile."""
    deadline = time.monotonic() + timeout
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.05)


def spoken_name(node):
    """What a reader says a control is called: the labels that name it, else its own name."""
    for relation in node.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            return ' '.join(relation.get_target(i).get_name()
                            for i in range(relation.get_n_targets()))
    return node.get_name()


def has_state(node, state):
    return node.get_state_set().contains(state)


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def text_of(node):
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def x_window(title):
    """The X window of that title, once it shows."""
    return wait_until(lambda: subprocess.run(
        ['xdotool', 'search', '--onlyvisible', '--name', title],
        capture_output=True, text=True).stdout.split())[0]


class Desktop:
    """Xvfb, a session bus whose accessibility bus says a screen reader runs, and the server."""

    def __init__(self, folder):
        self.folder = folder
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-nolisten', 'tcp', '-noreset',
             '-screen', '0', '1024x768x24'], pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            os.environ['DISPLAY'] = ':' + display.readline().strip()
        self.bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=1'],
                                    stdout=subprocess.PIPE, text=True)
        os.environ['DBUS_SESSION_BUS_ADDRESS'] = self.bus.stdout.readline().strip()
        # What a screen reader does when it starts; the toolkit looks at it when the program starts.
        Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
            'org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties', 'Set',
            GLib.Variant('(ssv)', ('org.a11y.Status', 'ScreenReaderEnabled',
                                   GLib.Variant('b', True))),
            None, Gio.DBusCallFlags.NONE, PATIENCE * 1000)
        Atspi.init()
        self.server = None

    def serve(self, body, delay_ms=0):
        """(Re)starts the recording server with one answer for every request."""
        self.stop_server()
        self.requests = tempfile.mkdtemp(dir=self.folder)
        self.server = subprocess.Popen(
            [SERVER, '--port', '18443', '--header', 'Content-Type: application/json',
             '--body', body, '--delay-ms', str(delay_ms), '--log-dir', self.requests],
            stdout=subprocess.PIPE, text=True)
        assert self.server.stdout.readline().startswith('port ')

    def request_bodies(self):
        bodies = []
        for name in sorted(os.listdir(self.requests)):
            with open(os.path.join(self.requests, name), 'rb') as request:
                bodies.append(request.read().split(b'\r\n\r\n', 1)[1].decode())
        return bodies

    def stop_server(self):
        if self.server:
            self.server.terminate()
            self.server.wait()
            self.server.stdout.close()
            self.server = None

    def close(self):
        self.stop_server()
        Atspi.exit()
        for process in (self.bus, self.xvfb):
            process.terminate()
            process.wait()


class Tool:
    """The program on the desktop, with a stand-in for the desktop's opener that records."""

    def __init__(self, folder):
        self.opened = os.path.join(folder, 'opened')
        bin_folder = os.path.join(folder, 'bin')
        os.makedirs(bin_folder, exist_ok=True)
        opener = os.path.join(bin_folder, 'xdg-open')
        with open(opener, 'w') as script:
            script.write('#!/bin/sh\nprintf "%s\\n" "$1" >> "{}"\n'.format(self.opened))
        os.chmod(opener, 0o755)
        environment = dict(os.environ, PATH=bin_folder + ':' + os.environ['PATH'])
        self.log = open(os.path.join(folder, 'tts-tool.log'), 'w')
        self.process = subprocess.Popen([PROGRAM], env=environment, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.frame = wait_until(self._find_frame)
        assert self.frame, 'the window did not come to the accessibility bus'
        self.x_window = x_window('语音合成工具')

    def _find_frame(self):
        desktop = Atspi.get_desktop(0)
        for application in children(desktop):
            if application.get_process_id() == self.process.pid:
                frames = [node for node in children(application)
                          if node.get_role() == Atspi.Role.FRAME]
                if frames:
                    return frames[0]
        return None

    def application(self):
        return self.frame.get_parent()

    def control(self, role, name):
        """The window's child of that role that a reader calls `name`."""
        for node in children(self.frame):
            if node.get_role() == role and spoken_name(node) == name:
                return node
        raise AssertionError('no {} called {}'.format(role.value_nick, name))

    def focused(self):
        """The control that has the focus: a list's field counts as the list."""
        def search(node):
            if has_state(node, Atspi.StateType.FOCUSED):
                return node
            for child in children(node):
                found = search(child)
                if found:
                    return found
            return None
        node = search(self.frame)
        while node and node.get_parent() != self.frame:
            node = node.get_parent()
        return node and (node.get_role_name(), spoken_name(node))

    def give_focus(self):
        """What the window manager does when a box of the window closes: Xvfb has none."""
        subprocess.run(['xdotool', 'windowfocus', '--sync', self.x_window], check=True)

    def keys(self, *combinations, window=None):
        subprocess.run(['xdotool', 'windowfocus', '--sync', window or self.x_window, 'key',
                        '--delay', '50', *combinations], check=True)

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()


class ScreenReaderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='tts-a11y-')
        cls.desktop = Desktop(cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.desktop.serve('{"code":0,"data":"%s"}' % ADDRESS, delay_ms=1000)
        self.tool = Tool(tempfile.mkdtemp(dir=self.folder))
        self.shown = []
        self.listener = Atspi.EventListener.new(
            lambda event: self.shown.append((event.source.get_role(), event.source.get_name()))
            if event.detail1 else None)
        self.listener.register('object:state-changed:showing')

    def tearDown(self):
        self.listener.deregister('object:state-changed:showing')
        self.tool.close()

    def wait_for_focus(self, expected):
        self.assertEqual(wait_until(lambda: self.tool.focused() == expected and expected, 10)
                         or self.tool.focused(), expected)

    def test_the_window_and_its_eight_controls_have_the_roles_and_names_a_reader_says(self):
        frame = self.tool.frame
        self.assertEqual((frame.get_role_name(), frame.get_name()), ('frame', '语音合成工具'))
        shown = [node for node in children(frame) if has_state(node, Atspi.StateType.SHOWING)]
        self.assertEqual([(node.get_role_name(), spoken_name(node)) for node in shown], [
            ('label', PROMPT),
            ('text', PROMPT),
            ('push button', '合成'),
            ('combo box', VOICES),
            ('label', 'MP3地址'),
            ('text', 'MP3地址'),
            ('push button', '播放'),
            ('push button', '复制'),
        ])
        # The edit boxes carry their labels' texts as their own names too; the list's name is the
        # voice it shows, which the window shows unchanged.
        self.assertEqual([node.get_name() for node in shown if node.get_role_name() == 'text'],
                         [PROMPT, 'MP3地址'])
        voices = self.tool.control(Atspi.Role.COMBO_BOX, VOICES)
        self.assertEqual(voices.get_name(), '温柔女声-通用场景-若兮')

    def test_the_whole_journey_goes_by_the_keyboard_in_the_tables_order(self):
        tool = self.tool
        tool.keys('ctrl+a', 'h', 'i')
        self.wait_for_focus(('text', PROMPT))
        text_box = tool.control(Atspi.Role.TEXT, PROMPT)
        self.assertEqual(wait_until(lambda: text_of(text_box) == 'hi' and 'hi'), 'hi')
        # Ctrl+Tab types a tab; Tab leaves the box, and Shift+Tab comes back to it.
        tool.keys('ctrl+Tab')
        self.assertEqual(wait_until(lambda: text_of(text_box) == 'hi\t' and 'hi\t'), 'hi\t')
        tool.keys('BackSpace', 'Tab', 'shift+Tab')
        self.wait_for_focus(('text', PROMPT))
        self.assertEqual(text_of(text_box), 'hi')

        order = [('push button', '合成'), ('combo box', VOICES), ('text', 'MP3地址'),
                 ('push button', '播放'), ('push button', '复制'), ('text', PROMPT)]
        for expected in order:
            tool.keys('Tab')
            self.wait_for_focus(expected)

        # The next voice with Down in the list, then 合成 pressed with Space.
        tool.keys('Tab', 'Tab', 'Down', 'shift+Tab')
        self.wait_for_focus(('push button', '合成'))
        synthesize = tool.control(Atspi.Role.PUSH_BUTTON, '合成')
        tool.keys('space')
        self.assertTrue(wait_until(lambda: self.desktop.request_bodies()))
        self.assertFalse(has_state(synthesize, Atspi.StateType.SENSITIVE))
        self.assertTrue(wait_until(lambda: has_state(synthesize, Atspi.StateType.SENSITIVE)))
        self.assertEqual(self.desktop.request_bodies()[0].split('&')[:2], ['value=hi', 'voice=Siqi'])
        # The address is read out as it arrives, and the focus is back on 合成.
        notice = (Atspi.Role.NOTIFICATION, 'MP3地址 ' + ADDRESS)
        self.assertTrue(wait_until(lambda: notice in self.shown), self.shown)
        address_box = tool.control(Atspi.Role.TEXT, 'MP3地址')
        self.assertEqual(text_of(address_box), ADDRESS)
        self.wait_for_focus(('push button', '合成'))

        # 播放 and 复制 with Space: the opener gets the address; the box that says it was copied is
        # an alert a reader reads whole, and Return closes it.
        tool.keys('Tab', 'Tab', 'Tab', 'space')
        self.assertTrue(wait_until(lambda: os.path.exists(tool.opened)))
        with open(tool.opened) as opened:
            self.assertEqual(opened.read(), ADDRESS + '\n')
        tool.keys('Tab', 'space')
        self.expect_alert('复制成功')
        self.wait_for_focus(('push button', '复制'))

    def test_the_services_message_comes_in_an_alert_and_the_focus_goes_back(self):
        self.desktop.serve('{"code":1,"data":"文本太长"}')
        self.tool.keys('Tab', 'space')
        self.expect_alert('文本太长')
        self.wait_for_focus(('push button', '合成'))

    def expect_alert(self, message):
        """An alert titled 信息： with the message and 确定 shows; Return closes it."""
        def alert():
            return next((node for node in children(self.tool.application())
                         if node.get_role() == Atspi.Role.ALERT), None)
        box = wait_until(alert)
        self.assertIsNotNone(box, 'no alert came')
        self.assertEqual(box.get_name(), '信息：')
        parts = [(node.get_role_name(), node.get_name()) for node in descendants(box)
                 if has_state(node, Atspi.StateType.SHOWING)]
        self.assertIn(('label', message), parts)
        self.assertIn(('push button', '确定'), parts)
        self.tool.keys('Return', window=x_window('信息：'))
        self.assertTrue(wait_until(lambda: alert() is None))
        self.tool.give_focus()


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--server', required=True)
    arguments, rest = parser.parse_known_args()
    PROGRAM, SERVER = arguments.program, arguments.server
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
