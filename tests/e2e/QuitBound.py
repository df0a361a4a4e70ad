"""The quit of a game sent SIGTERM, bounded by the processor time it takes rather than by the clock, so that a
loaded machine, where the process may wait its turn for seconds, passes it as an idle one does."""
import os
import signal
import subprocess
import threading
import time

# Processor seconds a game may spend after SIGTERM; seconds on the clock before it counts as stuck (only a guard: a
# loaded machine makes a quit later on the clock, not longer in processor time).
QUIT_CPU_BOUND = 1.0
QUIT_DEADLINE = 300.0


def processor_seconds(pid):
    """The processor time the process has used so far, all its threads together."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_for_usage(process, timeout):
    """Waits for the process to end (up to timeout seconds) and returns its resource usage, or None when it is still
    running."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid != 0:
            process.returncode = os.waitstatus_to_exitcode(status)
            return usage
        if time.monotonic() > deadline:
            return None
        time.sleep(0.01)


def wait_with_usage(process, timeout):
    """Waits for the process to end (up to timeout seconds) and returns the processor time it used in all, or None
    when it is still running. A loaded machine makes the wait longer, not the processor time."""
    usage = wait_for_usage(process, timeout)
    return None if usage is None else usage.ru_utime + usage.ru_stime


def start_game(tavmere, folder, work, extra_environment=None):
    """Starts the engine on a game folder headless, its output read line by line into a list by a thread of its own;
    the process, the list and the thread."""
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", **(extra_environment or {}))
    process = subprocess.Popen([tavmere, folder], cwd=work, env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    lines = []
    reader = threading.Thread(target=lambda: lines.extend(iter(process.stdout.readline, b"")), daemon=True)
    reader.start()
    return process, lines, reader


def quit_on_sigterm(process, name, failures, note="", how=signal.SIGTERM, bound=QUIT_CPU_BOUND):
    """Sends SIGTERM (or the signal how) and waits for the end; a failure is added when the quit took more than
    bound (QUIT_CPU_BOUND) seconds of processor time, or did not come within QUIT_DEADLINE. note ends the line that
    tells the quit's figures. The processor time the quit used, or None when the process did not end."""
    try:
        used = processor_seconds(process.pid)
    except OSError:
        used = 0.0
    process.send_signal(how)
    sent = time.monotonic()
    ended = wait_with_usage(process, QUIT_DEADLINE)
    if ended is None:
        failures.append("still running %g s after %s" % (QUIT_DEADLINE, how.name))
        return None
    quit_cpu = max(ended - used, 0.0)
    print("%s: quit %.3f s after %s, %.2f s of processor time%s" % (name, time.monotonic() - sent, how.name,
                                                                     quit_cpu, note))
    if quit_cpu > bound:
        failures.append("took %.2f s of processor time to quit, more than %g" % (quit_cpu, bound))
    return quit_cpu


def wait_until(condition, timeout):
    """Polls condition until it holds or timeout seconds pass (only a guard: a loaded machine reaches the state
    later, not never); its last answer."""
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.01)
    return condition()


def quit_once_inside(process, name, failures, inside, missing, note="", bound=QUIT_CPU_BOUND):
    """Quits the game by SIGTERM (quit_on_sigterm, with its bound) once it is inside its work: a failure instead when
    it ended by itself first, or when inside is false (missing says so)."""
    if process.poll() is not None:
        failures.append("ended by itself with %d" % process.returncode)
    elif not inside:
        failures.append(missing)
    else:
        quit_on_sigterm(process, name, failures, note, bound=bound)


def finish(process, readers, failures):
    """Ends a game still running, waits for the threads that read its output, and fails a game that ended with a code
    other than 0 when nothing else failed."""
    if process.poll() is None:
        process.kill()
        process.wait()
    for reader in readers:
        reader.join(timeout=5)
    if process.returncode != 0 and not failures:
        failures.append("exit code %d" % process.returncode)
