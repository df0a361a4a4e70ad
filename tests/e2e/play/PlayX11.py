"""Playing a game in a real X11 window, as a player would: a private Xvfb, the game started with SDL's x11 driver
and the software renderer, its window found, the pointer moved and its buttons and keys pressed through the XTEST
extension, and the window's pixels and properties read back. Only the X libraries SDL already uses, through ctypes.

    with PlayX11.Game(tavmere, game_folder, scratch) as game:
        game.wait_for_click_wait(1)
        game.click(320, 240)
        game.wait_for_click_wait(2)
        game.key("Return")
        game.wait_for_output("page two")
        game.save_png("page2.png")

The game is started with TAVMERE_TELL_WAITS=1: it writes "tavmere: waiting for a click" once a click would read on
at each click wait, and "tavmere: stopped" at each stop. A press sent before the game listens is taken by whatever
runs then and is lost, so a test presses only after the game has said it waits.
"""
import ctypes
import ctypes.util
import locale
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from QuitBound import processor_seconds, wait_with_usage  # noqa: E402,F401 (the games' tests take them from here)

IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF
CLIENT_MESSAGE = 33
ANY_PROPERTY_TYPE = 0

# Seconds a wait for a game's state (its window, a line it writes, a colour it shows, its end) may last: only a
# guard against a state that never comes, far past what a loaded machine takes. Every wait ends once the state is
# there.
GUARD = 120.0



def wait_until(condition, timeout=GUARD, alive=None):
    """Polls condition until it gives something true, the guard runs out or alive() turns false; its last answer.
    The guard is only a guard: a loaded machine reaches the state later, not never."""
    deadline = time.monotonic() + timeout
    while True:
        answer = condition()
        if answer or time.monotonic() > deadline or (alive is not None and not alive()):
            return answer
        time.sleep(0.05)


# The game's word that it waits (TAVMERE_TELL_WAITS=1): a click now reads on; a link or a button now takes a click.
CLICK_WAIT_LINE = "tavmere: waiting for a click\n"
STOP_LINE = "tavmere: stopped\n"

# The shortest time between letting a key go and pressing it again, as a quick player's finger.
KEY_GAP = 0.05

# What a game's output must never hold, whatever the test.
FATAL_MARKERS = ("X Error", "terminate called", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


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


class XImage(ctypes.Structure):
    """The leading fields of Xlib's XImage, as far as the pixels need."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class TextProperty(ctypes.Structure):
    _fields_ = [("value", ctypes.c_void_p), ("encoding", ctypes.c_ulong), ("format", ctypes.c_int),
                ("nitems", ctypes.c_ulong)]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Display:
    """The few Xlib and XTEST calls the play tests need."""

    def __init__(self, name):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtest = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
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
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x.XSetErrorHandler.argtypes = [ERROR_HANDLER]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(Event)]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_void_p)]
        self.xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                    ctypes.c_ulong]
        self.xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        # An X error in the test's own requests (a window gone while it was looked at) is not the test's end.
        self.on_error = ERROR_HANDLER(lambda display, event: 0)
        x.XSetErrorHandler(self.on_error)
        self.display = x.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + name)

    def close_display(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None

    def attributes(self, window):
        attributes = WindowAttributes()
        if not self.x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return None
        return attributes

    def shown_windows(self):
        """The top-level windows that show, the largest first."""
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

    def text_property(self, window, name, multibyte=False):
        """A text property (WM_NAME, say) as a window list reads it: converted from whatever encoding it was written
        in (STRING, COMPOUND_TEXT, the writer's locale encoding, UTF8_STRING) to text, or None when it is not set or
        cannot be converted. The conversion runs under this process's LC_CTYPE, which should be a UTF-8 one. With
        multibyte, converted as xdotool's search by name converts it (XmbTextPropertyToTextList, into this process's
        locale encoding, read here as Latin-1 in a C locale): characters the locale lacks come out as Xlib's
        default characters, and only a property that cannot be converted at all gives None."""
        x = self.x
        x.XGetTextProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(TextProperty),
                                       ctypes.c_ulong]
        convert = x.XmbTextPropertyToTextList if multibyte else x.Xutf8TextPropertyToTextList
        convert.argtypes = [ctypes.c_void_p, ctypes.POINTER(TextProperty),
                            ctypes.POINTER(ctypes.POINTER(ctypes.c_char_p)), ctypes.POINTER(ctypes.c_int)]
        x.XFreeStringList.argtypes = [ctypes.POINTER(ctypes.c_char_p)]
        prop = TextProperty()
        if not x.XGetTextProperty(self.display, window, ctypes.byref(prop),
                                  x.XInternAtom(self.display, name.encode(), 0)):
            return None
        strings, count = ctypes.POINTER(ctypes.c_char_p)(), ctypes.c_int()
        status = convert(self.display, ctypes.byref(prop), ctypes.byref(strings), ctypes.byref(count))
        if prop.value:
            x.XFree(prop.value)
        # A positive status counts the characters the locale could not hold; they were replaced.
        if status < 0 or (status > 0 and not multibyte) or count.value < 1:
            return None
        encoding = "utf-8" if not multibyte or "UTF-8" in (locale.setlocale(locale.LC_CTYPE) or "").upper() \
            else "latin-1"
        text = b"".join(strings[i] for i in range(count.value)).decode(encoding, "replace")
        x.XFreeStringList(strings)
        return text

    def fetch_name(self, window):
        """WM_NAME as XFetchName gives it, which takes only the type STRING (Latin-1); None otherwise."""
        x = self.x
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_void_p)]
        pointer = ctypes.c_void_p()
        if not x.XFetchName(self.display, window, ctypes.byref(pointer)) or not pointer.value:
            return None
        text = ctypes.string_at(pointer.value).decode("latin-1")
        x.XFree(pointer)
        return text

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
        """The colour at (x, y) of the window as 0xRRGGBB, or None when it cannot be read."""
        self.x.XSync(self.display, 0)
        image = self.x.XGetImage(self.display, window, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        value = self.x.XGetPixel(image, 0, 0) & 0xFFFFFF
        self.x.XDestroyImage(image)
        return value

    def image(self, window):
        """The window's pixels: (width, height, rows of 0xRRGGBB), or None."""
        attributes = self.attributes(window)
        if attributes is None:
            return None
        self.x.XSync(self.display, 0)
        image = self.x.XGetImage(self.display, window, 0, 0, attributes.width, attributes.height, ALL_PLANES,
                                 Z_PIXMAP)
        if not image:
            return None
        info = image.contents
        if info.bits_per_pixel != 32:
            self.x.XDestroyImage(image)
            raise RuntimeError(f"a {info.bits_per_pixel}-bit picture: the test reads 32-bit ones only")
        data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
        rows = []
        for y in range(info.height):
            line = data[y * info.bytes_per_line:y * info.bytes_per_line + info.width * 4]
            rows.append([v & 0xFFFFFF for v in struct.unpack(f"<{info.width}I", line)])
        width, height = info.width, info.height
        self.x.XDestroyImage(image)
        return width, height, rows

    def origin(self, window):
        """Where the window's top-left corner is on the screen."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.display, window, self.x.XDefaultRootWindow(self.display), 0, 0,
                                     ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value

    def move_pointer(self, window, x, y):
        left, top = self.origin(window)
        self.xtest.XTestFakeMotionEvent(self.display, -1, left + x, top + y, 0)
        self.x.XFlush(self.display)

    def button(self, number, down):
        self.xtest.XTestFakeButtonEvent(self.display, number, 1 if down else 0, 0)
        self.x.XFlush(self.display)

    def click_box_button(self, box, width, height, rows):
        """Clicks the one button (OK) of a message box whose picture is rows: it stands in the middle of the box's
        bottom row, found from below by its frame."""
        background, y = rows[height - 1][width // 2], height - 1
        while y > 0 and rows[y][width // 2] == background:
            y -= 1
        # The server delivers the fake events in the order they were sent: the box sees the pointer arrive, then the
        # press, then the release.
        self.move_pointer(box, width // 2, y - 8)
        self.button(1, True)
        self.button(1, False)
        self.x.XSync(self.display, 0)

    def key(self, name, down):
        """name: an X keysym name ("Return", "space", "Up", "Escape", "a", "Shift_L")."""
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode()))
        if code == 0:
            raise RuntimeError("no key for " + name)
        self.xtest.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x.XFlush(self.display)

    def property(self, window, name):
        """A window property's bytes and type name, or (None, None) when it is not set."""
        atom = self.x.XInternAtom(self.display, name.encode(), 0)
        kind, form = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = self.x.XGetWindowProperty(self.display, window, atom, 0, 1 << 16, 0, ANY_PROPERTY_TYPE,
                                           ctypes.byref(kind), ctypes.byref(form), ctypes.byref(count),
                                           ctypes.byref(after), ctypes.byref(data))
        if status != 0 or kind.value == 0:
            return None, None
        value = ctypes.string_at(data, count.value * max(form.value // 8, 1)) if data else b""
        if data:
            self.x.XFree(data)
        self.x.XGetAtomName.restype = ctypes.c_void_p
        self.x.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        pointer = self.x.XGetAtomName(self.display, kind.value)
        type_name = ctypes.string_at(pointer).decode() if pointer else ""
        if pointer:
            self.x.XFree(pointer)
        return value, type_name


def start_xvfb(size="1400x1100x24"):
    """A private X server on a free display number: (process, ":N")."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", size, "-nolisten", "tcp"],
                              pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    return server, ":" + number.decode().strip()


def write_png(path, width, height, rows):
    """rows of 0xRRGGBB as an 8-bit RGB PNG, for a person to look at what the test saw."""
    raw = b"".join(b"\0" + b"".join(struct.pack(">I", v)[1:] for v in row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def use_utf8_locale():
    """Reads window titles and properties as a window list in a UTF-8 session does: the first UTF-8 locale there is
    becomes this process's LC_CTYPE."""
    for name in ("C.UTF-8", "C.utf8", "en_US.UTF-8"):
        try:
            locale.setlocale(locale.LC_CTYPE, name)
            return
        except locale.Error:
            continue


def near(colour, expected, tolerance=6):
    """Whether a colour (0xRRGGBB, or None when nothing could be read) is within tolerance of expected in each
    channel."""
    return colour is not None and all(abs(((colour >> s) & 255) - ((expected >> s) & 255)) <= tolerance
                                      for s in (0, 8, 16))


class Game:
    """One game played in its own Xvfb. The game folder is copied into scratch/<name> first, so a test may change
    its files; everything the game writes on standard output and error is kept in scratch/<name>.log."""

    def __init__(self, tavmere, source, scratch, name=None, env=None, args=()):
        self.name = name or os.path.basename(os.path.normpath(source))
        self.folder = os.path.join(scratch, self.name)
        os.makedirs(scratch, exist_ok=True)
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.copytree(source, self.folder, ignore=shutil.ignore_patterns("*.py"))
        self.log_path = os.path.join(scratch, self.name + ".log")
        self.command = [tavmere, self.folder, *args]
        self.env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", TAVMERE_RENDERER="software",
                        TAVMERE_TELL_WAITS="1")
        self.env.update(env or {})
        self.server = self.display = self.process = self.window = None
        self.log = None
        self.exit_code = None
        # When each key was last let go (time.monotonic()).
        self.released = {}

    def __enter__(self):
        self.server, display_name = start_xvfb()
        self.env["DISPLAY"] = display_name
        self.display = Display(display_name)
        self.log = open(self.log_path, "w+b")
        self.process = subprocess.Popen(self.command, env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + GUARD
        while self.window is None and time.monotonic() < deadline and self.process.poll() is None:
            shown = self.display.shown_windows()
            self.window = shown[0] if shown else None
            time.sleep(0.05)
        if self.window is None:
            raise RuntimeError("the game's window never showed:\n" + self.output())
        return self

    def __exit__(self, *error):
        self.stop()
        self.display.close_display()
        self.server.terminate()
        self.server.wait()
        self.log.close()
        return False

    def output(self):
        """Everything the game has written so far."""
        self.log.flush()
        with open(self.log_path, "rb") as log:
            return log.read().decode(errors="replace")

    def wait_for_output(self, text, timeout=GUARD):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.output():
                return True
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError(f"the game never wrote {text!r}; it wrote:\n{self.output()[-4000:]}")

    def wait_for_count(self, text, count, timeout=GUARD):
        """Waits until the game has written text count times; False when it never does (the timeout is only a
        guard, unless a caller probes with a short one)."""
        return bool(wait_until(lambda: self.output().count(text) >= count, timeout,
                               alive=lambda: self.process.poll() is None)) or self.output().count(text) >= count

    def wait_for_click_wait(self, count, failures=None):
        """Waits until the game has told its count-th click wait since it started: from then on a click or Return
        reads on. Without failures a wait that never comes raises; with it, the failure joins the list (False)."""
        return self.wait_for_told(CLICK_WAIT_LINE, count, "click wait", failures)

    def wait_for_stop(self, count, failures=None):
        """Waits until the game has told its count-th stop (a link or a button takes a click from then on)."""
        return self.wait_for_told(STOP_LINE, count, "stop", failures)

    def wait_for_told(self, line, count, what, failures):
        if self.wait_for_count(line, count):
            return True
        failure = f"the game never came to {what} {count}"
        if failures is None:
            raise AssertionError(f"{failure}; it wrote:\n{self.output()[-4000:]}")
        failures.append(failure)
        return False

    def expect_output(self, text, failures, failure, timeout=GUARD):
        """Waits for the game to write text; when it does not, the failure joins the list."""
        try:
            self.wait_for_output(text, timeout)
        except AssertionError:
            failures.append(failure)

    def settle(self, seconds=0.3):
        time.sleep(seconds)

    def wait_for_pixel(self, x, y, wanted, timeout=GUARD):
        """Waits until the window's pixel at (x, y) is as wanted (a colour, or a test of one) and returns what it
        shows last. A loaded machine draws later: the timeout is only a guard."""
        test = wanted if callable(wanted) else (lambda colour: colour == wanted)
        deadline = time.monotonic() + timeout
        while True:
            colour = self.pixel(x, y)
            if test(colour) or time.monotonic() > deadline or self.process.poll() is not None:
                return colour
            time.sleep(0.02)

    def wait_for_colour(self, where, colour, timeout=GUARD):
        """Waits until the pixel at where (x, y) is near the colour; False when it never is. The timeout is only a
        guard: a loaded machine draws later."""
        return near(self.wait_for_pixel(*where, lambda seen: near(seen, colour), timeout=timeout), colour)

    def move(self, x, y):
        self.display.move_pointer(self.window, x, y)

    def press(self, x, y, button=1):
        self.move(x, y)
        time.sleep(0.05)
        self.display.button(button, True)

    def release(self, button=1):
        self.display.button(button, False)

    def click(self, x, y, button=1, hold=0.05):
        self.press(x, y, button)
        time.sleep(hold)
        self.release(button)

    def drag(self, start, end, steps=10, step_time=0.03, button=1):
        """Presses at start, moves to end in steps (one frame or more apart), and lets go there."""
        self.press(*start, button=button)
        for i in range(1, steps + 1):
            time.sleep(step_time)
            self.move(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
        time.sleep(step_time)
        self.release(button)

    def key(self, name, hold=0.05):
        # A player's finger lets a key go and presses it again some tens of milliseconds apart at the fastest; SDL
        # takes a release followed at once by a press of the same key for the key's own repeat, and the press is lost.
        since = time.monotonic() - self.released.get(name, 0.0)
        if since < KEY_GAP:
            time.sleep(KEY_GAP - since)
        self.display.key(name, True)
        time.sleep(hold)
        self.display.key(name, False)
        self.released[name] = time.monotonic()

    def pixel(self, x, y):
        return self.display.pixel(self.window, x, y)

    def image(self):
        return self.display.image(self.window)

    def save_png(self, path):
        width, height, rows = self.image()
        write_png(path, width, height, rows)

    def property(self, name):
        return self.display.property(self.window, name)

    def stop(self, how="SIGTERM", timeout=GUARD):
        """Ends the game (SIGTERM or the window's close button) and returns the seconds it took, or None when it
        had ended already."""
        if self.process.poll() is not None:
            self.exit_code = self.process.returncode
            return None
        sent = time.monotonic()
        if how == "close":
            self.display.close(self.window)
        else:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.exit_code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.exit_code = self.process.wait()
            raise AssertionError(f"the game did not end within {timeout} s of {how}")
        return time.monotonic() - sent

    def fatal_markers(self):
        output = self.output()
        return [marker for marker in FATAL_MARKERS if marker in output]

    def end(self, failures):
        """Stops the game, adds to failures what its end tells (an exit code other than 0, a fatal marker in its
        output) and returns its output."""
        self.stop()
        if self.exit_code != 0:
            failures.append(f"exit code {self.exit_code}")
        failures += [f"the game's output holds {marker!r}" for marker in self.fatal_markers()]
        return self.output()


def report(failures, output, success):
    """A play test's exit status: 0 after the success line, or 1 after the end of the game's output and each
    failure."""
    if failures:
        print(output[-4000:])
        for failure in failures:
            print("FAILED: " + failure)
        return 1
    print(success)
    return 0
