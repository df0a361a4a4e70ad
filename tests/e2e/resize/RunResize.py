#!/usr/bin/env python3
"""Plays a game whose picture changes every frame in a real X11 window (a private Xvfb, SDL's x11 driver, the
software renderer) and resizes that window about 50 times a second to sizes from 1 x 1 to 1300 x 980, as a player
dragging its corner or a tiling window manager would. The game must keep running and drawing, show its frame in
the window's final size, and end normally within a second of SIGTERM (or of its close button, for "resizable").

    RunResize.py <tavmere executable> <game folder> <scratch folder> <case> [seconds] [close bound]

case: "default", "window" or "own" (TAVMERE_FRAME_MEMORY), or "resizable" (RESIZABLE=1 in "system.ini").
close bound: the seconds the game may take to end once closed (1; a sanitizer build's leak check at the end of
the process takes longer).
"""
import ctypes
import ctypes.util
import os
import random
import shutil
import signal
import subprocess
import sys
import time

RATE = 50
CLOSE_BOUND = 1.0
IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Display:
    """The few Xlib calls the test needs, through ctypes: no package beyond the X library SDL already uses."""

    def __init__(self, name):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
        x.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler.argtypes = [ERROR_HANDLER]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(Event)]
        # An X error in the test's own requests (a window gone while it was looked at) is not the test's end.
        self.on_error = ERROR_HANDLER(lambda display, event: 0)
        x.XSetErrorHandler(self.on_error)
        self.display = x.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + name)

    def attributes(self, window):
        attributes = WindowAttributes()
        if not self.x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return None
        return attributes

    def shown_windows(self):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x.XQueryTree(self.display, self.x.XDefaultRootWindow(self.display), ctypes.byref(root),
                          ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count))
        windows = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        shown = []
        for window in windows:
            attributes = self.attributes(window)
            if attributes is not None and attributes.map_state == IS_VIEWABLE:
                shown.append((attributes.width * attributes.height, window))
        return [window for _, window in sorted(shown, reverse=True)]

    def resize(self, window, width, height):
        self.x.XResizeWindow(self.display, window, width, height)
        self.x.XFlush(self.display)

    def close(self, window):
        """What a window manager's close button sends: WM_DELETE_WINDOW."""
        event = Event()
        event.client.type = CLIENT_MESSAGE
        event.client.window = window
        event.client.message_type = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)

    def pixel(self, window, x, y):
        self.x.XSync(self.display, 0)
        image = self.x.XGetImage(self.display, window, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        value = self.x.XGetPixel(image, 0, 0) & 0xFFFFFF
        self.x.XDestroyImage(image)
        return value


def start_xvfb():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1400x1100x24", "-nolisten",
                               "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    return server, ":" + number.decode().strip()


def main():
    tavmere, source, scratch, case = sys.argv[1:5]
    seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 20.0
    close_bound = float(sys.argv[6]) if len(sys.argv) > 6 else CLOSE_BOUND
    game = os.path.join(scratch, case)
    shutil.rmtree(game, ignore_errors=True)
    shutil.copytree(source, game, ignore=shutil.ignore_patterns("*.py"))
    env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", TAVMERE_RENDERER="software")
    env.pop("TAVMERE_FRAME_MEMORY", None)
    if case in ("window", "own"):
        env["TAVMERE_FRAME_MEMORY"] = case
    elif case == "resizable":
        with open(os.path.join(game, "system.ini"), "a", encoding="utf-8") as ini:
            ini.write("RESIZABLE=1\n")
    server, display_name = start_xvfb()
    env["DISPLAY"] = display_name
    failures = []
    log_path = os.path.join(scratch, case + ".log")
    try:
        display = Display(display_name)
        with open(log_path, "w+b") as log:
            game_process = subprocess.Popen([tavmere, game], env=env, stdout=log, stderr=subprocess.STDOUT)
            window = None
            deadline = time.monotonic() + 15
            while window is None and time.monotonic() < deadline and game_process.poll() is None:
                shown = display.shown_windows()
                window = shown[0] if shown else None
                time.sleep(0.05)
            if window is None:
                failures.append("the game's window never showed")
            else:
                # Let the first frames be drawn, then resize for the set time.
                time.sleep(0.5)
                rng = random.Random(53)
                resizes = 0
                start = time.monotonic()
                while time.monotonic() - start < seconds and game_process.poll() is None:
                    display.resize(window, rng.randint(1, 1300), rng.randint(1, 980))
                    resizes += 1
                    time.sleep(1.0 / RATE)
                print(f"{case}: {resizes} resizes in {time.monotonic() - start:.1f} s")
                if game_process.poll() is not None:
                    failures.append(f"the game ended during the resizes with exit code {game_process.returncode}")
                else:
                    # The final size: the frame at the top left, black beyond it, and frames still coming.
                    display.resize(window, 800, 600)
                    time.sleep(1.0)
                    attributes = display.attributes(window)
                    if attributes is None or (attributes.width, attributes.height) != (800, 600):
                        failures.append("the window is not 800 x 600 after the last resize")
                    background = display.pixel(window, 600, 470)
                    beyond = display.pixel(window, 700, 550)
                    seen = set()
                    for _ in range(40):
                        seen.add(display.pixel(window, 10, 10))
                        time.sleep(0.02)
                    print(f"{case}: background {background!r:}, beyond the frame {beyond!r}, picture {sorted(seen)}")
                    if background != 0x204060:
                        failures.append(f"the frame's background shows {background!r}, not 0x204060")
                    if beyond != 0:
                        failures.append(f"beyond the frame the window shows {beyond!r}, not black")
                    if not {0xFF3030, 0x3030FF} <= seen:
                        failures.append(f"the picture did not keep changing: {sorted(seen)}")
            if game_process.poll() is None:
                # The resizable window is closed with its close button, the others with SIGTERM.
                how = "the close button" if case == "resizable" and window is not None else "SIGTERM"
                sent = time.monotonic()
                if how == "SIGTERM":
                    game_process.send_signal(signal.SIGTERM)
                else:
                    display.close(window)
                try:
                    code = game_process.wait(timeout=10)
                    took = time.monotonic() - sent
                    print(f"{case}: ended {took:.2f} s after {how} with exit code {code}")
                    if took > close_bound:
                        failures.append(f"{how} took {took:.2f} s")
                    if code != 0:
                        failures.append(f"exit code {code} after {how}")
                except subprocess.TimeoutExpired:
                    game_process.kill()
                    game_process.wait()
                    failures.append(f"the game did not end within 10 s of {how}")
            log.seek(0)
            output = log.read().decode(errors="replace")
    finally:
        server.terminate()
        server.wait()
    if "resize game running" not in output:
        failures.append("the game's scenario did not run")
    for marker in ("X Error", "terminate called", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                   "runtime error:"):
        if marker in output:
            failures.append(f"the game's output holds {marker!r}")
    if failures:
        print(output[-4000:])
        for failure in failures:
            print("FAILED: " + failure)
        return 1
    print(f"{case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
