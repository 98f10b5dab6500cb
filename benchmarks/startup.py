#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 QuiverBolt developers
# SPDX-License-Identifier: MIT
"""Start-up time to the first frame and peak resident memory of the game,
against a bare Qt window (benchmarks/bare_window) built in the same tree.

The two programs run alternately, each --runs times, on a virtual X server
(the script starts one with xvfb-run when there is no DISPLAY). Each run:

- starts the program with HOME in a temporary folder whose save file holds a
  typical player's record, so the game loads it and shows no terms dialog;
- takes the time of the first frame from Qt's own widget-painting log
  (QT_LOGGING_RULES="qt.widgets.painting.info=true"): the first "Flushing"
  line of the top-level window is the moment its first painted frame is
  handed to the X server. Qt stamps the line with the monotonic clock
  (QT_MESSAGE_PATTERN "%{time boot}", milliseconds), the same clock this
  script reads just before it starts the program, so the figure runs from
  exec to first frame and includes loading the libraries;
- notes the processor time the program has used when the script sees that
  line (/proc/<pid>/schedstat): less disturbed by other work on the machine
  than the wall time, though it also holds the few milliseconds between the
  frame and the script's look;
- lets the program run --settle seconds more (the game ticks meanwhile), then
  reads VmHWM, the peak resident set, from /proc/<pid>/status and ends it.

It prints each program's medians and spread and the ratios game/bare.
With --compare, the game of another build (another Qt's, for instance) runs
in the same rounds, with its own build's sensor plugin, and is compared with
the same bare window.

With --phone the two run instead as Wayland clients of Phosh's compositor
(phoc, headless, one 720 x 1440 output at scale 2, as a PinePhone's), where
the game shows itself fitted to the screen: its first frame is then the
fitting view's. The game chooses Wayland by itself; the bare window is told
to. Each run also notes whether the program has loaded an OpenGL or EGL
library by its first frame.

    benchmarks/startup.py build/perf              # 20 runs of each
    benchmarks/startup.py build/perf --runs 5
    benchmarks/startup.py build/qt6 --compare build/dev
    benchmarks/startup.py build/perf --phone
    benchmarks/startup.py build/perf --phone --rotate 90
"""

import argparse
import hashlib
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

FIRST_FRAME_TIMEOUT_S = 30.0
POLL_INTERVAL_S = 0.002
XVFB_SCREEN = "1280x1024x24"


def record_key(your_top, current_top, span=3):
    # The game's record key for a record and a score: MD5 over the key text
    # and the MD5 of one of ten fixed salts; any of the ten is accepted.
    key_text = f"{your_top}-{your_top}-{current_top}-{current_top}"
    salt = hashlib.md5(str((99 * span) ** 2).encode()).hexdigest()
    return hashlib.md5((key_text + salt).encode()).hexdigest()


def typical_save():
    your_top, current_top = 412, 377
    return (
        "<quiverbolt_data><name>Anna Virtanen</name><location>Helsinki</location>"
        "<sex>m</sex><tosend>1</tosend>"
        f"<current_top>{current_top}</current_top><your_top>{your_top}</your_top>"
        "<local_top>5</local_top><world_top>120</world_top><alt>0</alt>"
        f"<key>{record_key(your_top, current_top)}</key><num>1</num><platf>1</platf>"
        "<ver>1.1</ver><message>Great shaking! You are 5th in Helsinki &amp; 120th in the world."
        "</message><hiperlink>http://localhost:8390/rating/anna</hiperlink>"
        "<fsize>18</fsize><sec>42</sec></quiverbolt_data>"
    ).encode()


def make_home():
    home = tempfile.mkdtemp(prefix="quiverbolt-startup-")
    os.makedirs(os.path.join(home, "Documents"))
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)
    save_path = os.path.join(home, "Documents", "quiverbolt.save")
    with open(save_path, "wb") as save:
        save.write(typical_save())
    return home, save_path


def program_environment(home, plugin_dir):
    env = dict(os.environ)
    env.update(
        HOME=home,
        XDG_CONFIG_HOME=os.path.join(home, ".config"),
        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
        XDG_CACHE_HOME=os.path.join(home, ".cache"),
        XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
        QT_LOGGING_RULES="qt.widgets.painting.info=true",
        QT_MESSAGE_PATTERN="%{time boot} %{category} %{message}",
    )
    # As the game's launcher does: its own accelerometer stand-in for
    # machines without one.
    if os.path.isdir(plugin_dir):
        env["QT_PLUGIN_PATH"] = plugin_dir + (
            ":" + env["QT_PLUGIN_PATH"] if env.get("QT_PLUGIN_PATH") else ""
        )
    return env


def first_flush_ms(log_path, window_class):
    """Milliseconds on the monotonic clock of the first flush of the
    top-level window, or None while there is none. Qt up to 6.4 names the
    window on its "Flushing" line; Qt 6.8 does not, and names it on the
    "as needing flush" line just before."""
    window = (window_class + "(").encode()
    marked = False
    with open(log_path, "rb") as log:
        for line in log:
            if b" qt.widgets.painting " not in line:
                continue
            if b" as needing flush" in line:
                marked = window in line
                continue
            if b" Flushing " not in line:
                continue
            if not (window in line if b" of " in line else marked):
                continue
            seconds = line.split(None, 1)[0].decode()
            whole, _, millis = seconds.partition(".")
            return int(whole) * 1000 + int(millis)
    return None


def peak_resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def gl_loaded(pid):
    # Qt GUI links libGL's dispatch library itself; the stack proper is Mesa's
    # driver and its LLVM, which are loaded only for an OpenGL surface.
    with open(f"/proc/{pid}/maps") as maps:
        return any(re.search(r"(_dri\.so|libLLVM|libgallium|libEGL_mesa|libGLX_mesa)", line) for line in maps)


def start_phone_screen(folder, rotate):
    """A headless phoc with a PinePhone's output, turned as phoc's rotate
    names it ("normal": upright); returns the process and the environment its
    clients need."""
    runtime = os.path.join(folder, "phoc-runtime")
    os.makedirs(runtime, mode=0o700)
    config = os.path.join(folder, "phoc.ini")
    with open(config, "w") as ini:
        ini.write("[core]\nxwayland=false\n\n[output:HEADLESS-1]\nmode=720x1440\nscale=2\n"
                  f"rotate={rotate}\n")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, GSETTINGS_BACKEND="keyfile",
               XDG_CONFIG_HOME=os.path.join(folder, "phoc-config"), WLR_BACKENDS="headless",
               WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS="1")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    log = open(os.path.join(folder, "phoc.log"), "w+")
    phoc = subprocess.Popen(["phoc", "-C", config], env=env, stdout=log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + FIRST_FRAME_TIMEOUT_S
    while time.monotonic() < deadline and phoc.poll() is None:
        log.seek(0)
        found = re.search(r"wayland display '([^']+)'", log.read())
        if found:
            return phoc, {"XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": found.group(1)}
        time.sleep(0.05)
    phoc.kill()
    sys.exit("phoc did not come up")


def cpu_ms(pid):
    with open(f"/proc/{pid}/schedstat") as schedstat:
        return int(schedstat.read().split()[0]) / 1e6


def run_once(binary, window_class, env, settle_s, work_dir):
    log_path = os.path.join(work_dir, "stderr.log")
    with open(log_path, "wb") as log:
        started_ms = int(time.monotonic() * 1000)
        process = subprocess.Popen(
            [binary], env=env, stdout=subprocess.DEVNULL, stderr=log, cwd=work_dir
        )
    try:
        deadline = time.monotonic() + FIRST_FRAME_TIMEOUT_S
        flushed = None
        while flushed is None:
            if process.poll() is not None:
                raise RuntimeError(f"{binary} ended with status {process.returncode}")
            if time.monotonic() > deadline:
                raise RuntimeError(f"{binary} showed no {window_class} frame")
            time.sleep(POLL_INTERVAL_S)
            flushed = first_flush_ms(log_path, window_class)
        cpu = cpu_ms(process.pid)
        gl = gl_loaded(process.pid)
        time.sleep(settle_s)
        peak = peak_resident_kib(process.pid)
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    # Qt prints the clock's milliseconds as a 32-bit number.
    return (flushed - started_ms) % (1 << 32), cpu, peak, gl


def spread(values):
    return f"min {min(values):.0f}, max {max(values):.0f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", help="build folder holding src/quiverbolt and benchmarks/bare_window")
    parser.add_argument("--runs", type=int, default=20, help="runs of each program (default 20)")
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds each program runs after its first frame (default 2)")
    parser.add_argument("--compare", metavar="BUILD_DIR", action="append", default=[],
                        help="another build whose game runs in the same rounds (repeatable)")
    parser.add_argument("--phone", action="store_true",
                        help="run on a headless phoc with a PinePhone's output instead of X")
    parser.add_argument("--rotate", default="normal", choices=["normal", "90", "270"],
                        help="with --phone: the output upright (normal, the default) or "
                             "turned a quarter (90, 270), as the phone held sideways")
    args = parser.parse_args()
    if args.rotate != "normal" and not args.phone:
        parser.error("--rotate turns the phone's output: it needs --phone")

    if not args.phone and not os.environ.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            sys.exit("no DISPLAY and no xvfb-run")
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", f"-screen 0 {XVFB_SCREEN}",
                               sys.executable, os.path.abspath(__file__)] + sys.argv[1:])

    build = os.path.abspath(args.build_dir)
    plugins = os.path.join(build, "plugins")
    game_window = "FitView" if args.phone else "Quiverbolt"
    programs = [
        ("game", os.path.join(build, "src", "quiverbolt"), game_window, plugins),
        ("bare", os.path.join(build, "benchmarks", "bare_window"), "QMainWindow", plugins),
    ]
    for other in args.compare:
        other = os.path.abspath(other)
        programs.append((f"game of {os.path.basename(other)}",
                         os.path.join(other, "src", "quiverbolt"), game_window,
                         os.path.join(other, "plugins")))
    for _, binary, _, _ in programs:
        if not os.access(binary, os.X_OK):
            sys.exit(f"not built: {binary}")

    home, save_path = make_home()
    phoc = None
    try:
        session = {}
        if args.phone:
            phoc, session = start_phone_screen(home, args.rotate)

        def environment(name, plugin_dir):
            env = program_environment(home, plugin_dir)
            if args.phone:
                env.pop("DISPLAY", None)
                env.pop("QT_QPA_PLATFORM", None)
                env.update(session)
                # The game chooses Wayland by itself; the bare window is told to.
                if name == "bare":
                    env["QT_QPA_PLATFORM"] = "wayland"
            return env

        saved = typical_save()
        results = {name: ([], [], []) for name, _, _, _ in programs}
        print(f"load before: {os.getloadavg()[0]:.2f} (1 min), {os.cpu_count()} cores")
        for run in range(args.runs):
            for name, binary, window_class, plugin_dir in programs:
                frame_ms, cpu, peak_kib, gl = run_once(binary, window_class,
                                                       environment(name, plugin_dir),
                                                       args.settle, home)
                results[name][0].append(frame_ms)
                results[name][1].append(cpu)
                results[name][2].append(peak_kib / 1024.0)
                print(f"run {run + 1:2d} {name}: first frame {frame_ms:5d} ms "
                      f"({cpu:5.0f} ms processor), peak resident {peak_kib / 1024.0:6.1f} MiB"
                      f"{', OpenGL loaded' if gl else ''}",
                      flush=True)
            with open(save_path, "rb") as save:
                if save.read() != saved:
                    sys.exit("the game rewrote the save file: it did not accept the record")
        print(f"load after: {os.getloadavg()[0]:.2f} (1 min)")

        medians = {}
        for name, (frames, cpus, peaks) in results.items():
            medians[name] = [statistics.median(values) for values in (frames, cpus, peaks)]
            print(f"{name}: first frame median {medians[name][0]:.0f} ms ({spread(frames)}), "
                  f"processor time median {medians[name][1]:.0f} ms ({spread(cpus)}), "
                  f"peak resident median {medians[name][2]:.1f} MiB "
                  f"(min {min(peaks):.1f}, max {max(peaks):.1f})")
        bare = medians["bare"]
        for name, game in medians.items():
            if name == "bare":
                continue
            print(f"{name}/bare: first frame {game[0] / bare[0]:.2f}, processor time "
                  f"{game[1] / bare[1]:.2f}, peak resident {game[2] / bare[2]:.2f}")
    finally:
        if phoc:
            phoc.terminate()
            phoc.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
