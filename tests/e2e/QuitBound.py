"""The quit of a game sent SIGTERM, bounded by the processor time it takes rather than by the clock, so that a
loaded machine, where the process may wait its turn for seconds, passes it as an idle one does."""
import os
import signal
import time

# Processor seconds a game may spend after SIGTERM; seconds on the clock before it counts as stuck.
QUIT_CPU_BOUND = 1.0
QUIT_DEADLINE = 30.0


def processor_seconds(pid):
    """The processor time the process has used so far, all its threads together."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_with_usage(process, timeout):
    """Waits for the process to end (up to timeout seconds) and returns the processor time it used in all, or None
    when it is still running. A loaded machine makes the wait longer, not the processor time."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid != 0:
            process.returncode = os.waitstatus_to_exitcode(status)
            return usage.ru_utime + usage.ru_stime
        if time.monotonic() > deadline:
            return None
        time.sleep(0.01)


def quit_on_sigterm(process, name, failures):
    """Sends SIGTERM and waits for the end; a failure is added when the quit took more than QUIT_CPU_BOUND seconds
    of processor time, or did not come within QUIT_DEADLINE."""
    try:
        used = processor_seconds(process.pid)
    except OSError:
        used = 0.0
    process.send_signal(signal.SIGTERM)
    sent = time.monotonic()
    ended = wait_with_usage(process, QUIT_DEADLINE)
    if ended is None:
        failures.append("still running %g s after SIGTERM" % QUIT_DEADLINE)
        return
    quit_cpu = max(ended - used, 0.0)
    print("%s: quit %.3f s after SIGTERM, %.2f s of processor time" % (name, time.monotonic() - sent, quit_cpu))
    if quit_cpu > QUIT_CPU_BOUND:
        failures.append("took %.2f s of processor time to quit, more than %g" % (quit_cpu, QUIT_CPU_BOUND))
