#!/usr/bin/env python3
# Stands between a GUI and an engine and logs the dialogue: every line the GUI
# sends ("> "), every line the engine answers ("< "), with the time since start.
# Usage: uci_log.py ENGINE LOGFILE  (a GUI registers a wrapper script that runs
# this; "%p" in LOGFILE stands for the process id, one log per engine process)
import os
import subprocess
import sys
import threading
import time

engine, log_path = sys.argv[1], sys.argv[2]
start = time.monotonic()
log = open(log_path.replace("%p", str(os.getpid())), "a", buffering=1, errors="replace")
lock = threading.Lock()


def note(tag, data):
    with lock:
        log.write("%9.3f %s %s\n" % (time.monotonic() - start, tag, data.decode("utf-8", "replace").rstrip("\r\n")))


note("#", ("start %s pid %d" % (engine, os.getpid())).encode())
child = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)


def gui_to_engine():
    for line in iter(sys.stdin.buffer.readline, b""):
        note(">", line)
        try:
            child.stdin.write(line)
            child.stdin.flush()
        except (BrokenPipeError, OSError):
            note("#", b"engine's input is closed")
            break
    note("#", b"GUI closed its end")
    try:
        child.stdin.close()
    except OSError:
        pass


threading.Thread(target=gui_to_engine, daemon=True).start()
out = sys.stdout.buffer
for line in iter(child.stdout.readline, b""):
    note("<", line)
    try:
        out.write(line)
        out.flush()
    except (BrokenPipeError, OSError):
        note("#", b"GUI's input is closed")
        break
status = child.wait()
note("#", ("engine ended, status %d" % status).encode())
os._exit(0)
