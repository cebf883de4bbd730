#!/usr/bin/python3
"""Plays the built LV2 in jalv under a private JACK server and compares its MIDI with
larkspur-render's in-process render of the same settings, keys and transport.

jalv sends the plug-in a time:Position only when the JACK transport changes (start, stop,
relocation, tempo), not every period, so between positions the plug-in has to count on by itself.
This test is the only one that feeds the plug-in the way a real LV2 host does.

One case per run:  jalv_transport.py --case NAME --render larkspur-render --bundle Larkspur.lv2

What runs: jackd (dummy driver, no realtime, synchronous so that no client misses a period),
jalv on the bundle with the case's settings loaded as a saved state, and two JACK clients of this
script: "keys", the timebase master (bar, beat and tempo for every period), which also holds the
keys on jalv's MIDI input and drives the transport at fixed periods; and "capture", which records
jalv's MIDI output at frame times. Every period's transport state is logged; the log becomes a
host session for larkspur-render (--transport), whose notes on the grids' channels must be the
ones jalv played, at the same samples up to a constant latency (and one sample either way).
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from collections import defaultdict
from dataclasses import dataclass, field

import jack

from plugin_state import juce_base64

URI = "http://larkspur-audio.org/plugins/larkspur"
RATE = 48000
PERIOD = 256
TICKS_PER_BEAT = 1920.0
GRID_CHANNELS = range(10, 15)  # the grids' default output channels

STARTUP_TIMEOUT = 20.0  # seconds for jackd and jalv to come up
CASE_TIMEOUT = 60.0     # seconds for the transport script to run through


def bar_cycles(bars, bpm=120.0):
    """Periods in a number of 4/4 bars at a tempo (rounded down)."""
    return int(bars * 4 * 60.0 / bpm * RATE) // PERIOD


def busy(resync_bars=1):
    """A busy pattern across all five grids, without chance steps so that the render is
    deterministic: four on the floor, off-beats an octave up, eighth-note triplets over 12 steps,
    a swung seven-step loop against the bar, and long quarter notes two octaves down. The grids
    resync every resync_bars bars; the seven-step loop shows a bar line counted in the wrong
    place."""
    return [
        "GlobalRestncBar=%d" % resync_bars,
        "block00=1", "block04=1", "block08=1", "block012=1",
        "block12=1", "block16=1", "block110=1", "block114=1", "Octave1=1",
        "Speed2=11", "GridNum2=12", "block20=1", "block21=1", "block23=1", "block26=1",
        "block29=1",
        "GridNum3=7", "block30=1", "block33=1", "block35=1", "gridshuffle3=30",
        "velGridButton33=70",
        "Speed4=7", "Dur4=4", "GridNum4=4", "block40=1", "block42=1", "Octave4=-2", "Vel4=70",
    ]


BUSY_KEYS = [48, 52, 55, 59, 62]  # C4 E4 G4 B4 D5, one per grid


def every_lane():
    """The busy pattern with every step lane in use: pitches, ratchets (up to 8), a chance
    step's own chance, conditions (cycles, first, previous, keys held, fill, new chord), nudges
    either way, controllers on a grid's own CC number, and grids played in reverse, pendulum
    and random order. The chance step's chance is 100 % and the random order draws from its own
    generator, so that the render plays what jalv does."""
    return busy(2) + [
        "pitch00=7", "pitch04=-5", "pitch08=12", "ratchet04=3", "ratchet012=8",
        "cc00=20", "cc08=90", "cc012=0", "ccNumber0=1",
        "condition12=1:2", "condition16=not first", "condition110=>=3", "condition114=not fill",
        "pitch16=24", "ratchet110=2", "direction1=reverse",
        "condition21=previous", "condition23=new chord", "nudge20=-30", "nudge26=25",
        "ratchet29=5", "cc21=127", "cc26=64", "direction2=pendulum",
        "nudge33=40", "ratchet35=4", "pitch35=-12", "condition30=first", "direction3=random",
        "block41=2", "chance41=100", "nudge42=-50", "cc40=33", "ccNumber4=119", "ratchet41=6",
    ]


@dataclass
class Case:
    settings: list
    keys: list
    # (period, action, argument); periods count from the first logged period. Actions: "start",
    # "stop", "locate" (a frame), "tempo" (BPM, from the next period on), "end".
    script: list
    tempo: float = 120.0
    min_notes: int = 1  # the render must have at least this many note-ons on the grids
    release: int = None  # the period in which the keys go up, if they do
    # Note-ons the render must have while the transport stands still before its start (after
    # the release, when the keys go up): free running plays them.
    min_notes_stopped: int = 0
    # The keys are echoed on jalv's output while stopped; their releases, which come while
    # playing, must follow them there.
    releases_pass: bool = False


def _cases():
    start = 8  # periods stopped first, with the keys pressed
    tail = 16  # periods stopped at the end, for the last note-offs

    def then(*steps):
        """A script from (periods after the previous step, action, argument) steps."""
        script, at = [], start
        for wait, action, argument in steps:
            at += wait
            script.append((at, action, argument))
        return [(start, "start", None)] + script + [(at + tail, "end", None)]

    def free(*steps):
        """A script that lets the grids run free for a bar and a half before the start."""
        script, at = [], bar_cycles(1.5, 100.0)
        script.append((at, "start", None))
        for wait, action, argument in steps:
            at += wait
            script.append((at, action, argument))
        return script + [(at + tail, "end", None)]

    return {
        # Free running: the keys start the grids at the host's tempo while the transport stands
        # still; the start hands them over to the host's position.
        "free-run": Case(busy(2) + ["freeRun=1"], BUSY_KEYS,
                         free((bar_cycles(1.3, 100.0), "stop", None)), tempo=100.0,
                         min_notes=40, min_notes_stopped=20),
        # With latch too, the grids play on after the keys went up.
        "free-latch": Case(busy(2) + ["freeRun=1", "latch=1"], BUSY_KEYS,
                           free((bar_cycles(1.3, 100.0), "stop", None)), tempo=100.0,
                           release=bar_cycles(0.5, 100.0), min_notes=40, min_notes_stopped=10),
        # From 0 to a little past two bars, across the resync every second bar.
        "start": Case(busy(2), BUSY_KEYS, then((bar_cycles(2.3), "stop", None)), min_notes=40),
        # Every lane in use, across a resync, a stop, a jump back to 0 and a start again.
        "lanes": Case(every_lane(), BUSY_KEYS,
                      then((bar_cycles(2.3), "stop", None), (24, "locate", 0),
                           (16, "start", None), (bar_cycles(1.4), "stop", None)),
                      min_notes=60),
        # A single note a bar: between the positions jalv sends, nothing else may play.
        # Keys pressed while stopped go through; released while playing, their note-offs must
        # go through too, or the instrument downstream keeps them on.
        "pass-through": Case(["block00=1"], [48, 52], then((bar_cycles(1.5), "stop", None)),
                             release=8 + bar_cycles(0.6), min_notes=1, releases_pass=True),
        "single-step": Case(["block00=1"], [48], then((bar_cycles(2.6), "stop", None)),
                            min_notes=3),
        # Stop mid-bar, back to 0 while stopped, start again; the keys are pressed again.
        "restart": Case(busy(), BUSY_KEYS,
                        then((bar_cycles(1.3), "stop", None), (24, "locate", 0),
                             (16, "start", None), (bar_cycles(1.4), "stop", None)),
                        min_notes=40),
        # Stop mid-bar and carry on from there.
        "resume": Case(busy(), BUSY_KEYS,
                       then((bar_cycles(1.3), "stop", None), (40, "start", None),
                            (bar_cycles(1.4), "stop", None)),
                       min_notes=40),
        # A loop: while rolling, jump back from late in the second bar to one and a half beats
        # (and a little) into the first, then play across the next bar line.
        "loop": Case(busy(), BUSY_KEYS,
                     then((bar_cycles(1.8), "locate", 37000), (bar_cycles(1.3), "stop", None)),
                     min_notes=40),
        # The tempo goes from 120 to 150 BPM while rolling, mid-bar.
        "tempo": Case(busy(), BUSY_KEYS,
                      then((bar_cycles(1.4), "tempo", 150.0),
                           (bar_cycles(1.4, 150.0), "stop", None)),
                      min_notes=40),
        # Grid delays either way, through a start and a jump back: an early grid plays its
        # first step late at the start and may cross the relocation.
        "delays": Case(busy() + ["griddelay0=-60", "griddelay1=75", "griddelay2=-99",
                                 "griddelay3=40"], BUSY_KEYS,
                       then((bar_cycles(1.6), "locate", 12000), (bar_cycles(1.3), "stop", None)),
                       min_notes=40),
    }


CASES = _cases()


# --- the plug-in's state as jalv loads it ----------------------------------------------------

def write_state_dir(directory, chunk):
    """A state directory for jalv -l: state.ttl holding the chunk under the property JUCE's LV2
    wrapper stores and retrieves (<plugin URI>:StateString, an atom:String)."""
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "state.ttl"), "w", encoding="utf-8") as f:
        f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                "<>\n\ta pset:Preset ;\n"
                "\tlv2:appliesTo <%s> ;\n"
                "\trdfs:label \"Larkspur real-host test\" ;\n"
                "\tstate:state [\n\t\t<%s:StateString> \"%s\"\n\t] .\n"
                % (URI, URI, juce_base64(chunk)))
    # jalv loads the folder as a bundle, which lilv expects to have a manifest.
    with open(os.path.join(directory, "manifest.ttl"), "w", encoding="utf-8") as f:
        f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
                "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n"
                "\trdfs:seeAlso <state.ttl> .\n" % URI)


# --- processes -------------------------------------------------------------------------------

def stop_process(proc, name, gentle=None, timeout=5.0):
    """Ends a process this script started: gently if possible, then SIGTERM, then SIGKILL."""
    if proc is None or proc.poll() is not None:
        return
    try:
        if gentle is not None:
            gentle()
            try:
                proc.wait(timeout=timeout)
                return
            except subprocess.TimeoutExpired:
                pass
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            print("%s did not end on SIGTERM; killing it" % name, file=sys.stderr)
            proc.kill()
            proc.wait(timeout=timeout)
    except OSError:
        pass


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise RuntimeError("timed out after %.0f s waiting for %s" % (timeout, what))


# libjack reports through these; the messages go to our log instead of the test's output, where
# the failed connection attempts while the server starts would only be noise.
_JACK_MESSAGES = []
jack.set_error_function(_JACK_MESSAGES.append)
jack.set_info_function(_JACK_MESSAGES.append)


def open_client(name, server):
    return jack.Client(name, no_start_server=True, servername=server)


# --- the JACK side ---------------------------------------------------------------------------

class TempoMap:
    """Quarter notes at a transport frame: segments of constant tempo, each starting where the
    tempo changed, so that the musical position carries on across a change."""

    def __init__(self, bpm):
        self.segments = [(0, 0.0, bpm)]  # (frame, quarter notes, BPM)

    def segment(self, frame):
        return max((s for s in self.segments if s[0] <= frame), key=lambda s: s[0])

    def ppq(self, frame):
        start, ppq, bpm = self.segment(frame)
        return ppq + (frame - start) * bpm / 60.0 / RATE

    def bpm(self, frame):
        return self.segment(frame)[2]

    def change(self, frame, bpm):
        ppq = self.ppq(frame)
        self.segments = [s for s in self.segments if s[0] < frame] + [(frame, ppq, bpm)]


@dataclass
class Period:
    time: int     # JACK frame time at the period's start
    state: int    # transport state in this period
    frame: int    # transport frame
    bpm: float    # None when the period has no bar and beat (just after a locate while stopped)


@dataclass
class Run:
    periods: list = field(default_factory=list)
    keys: list = field(default_factory=list)      # (frame time, note) pressed on jalv's input
    releases: list = field(default_factory=list)  # (frame time, note) released there
    captured: list = field(default_factory=list)  # (frame time, MIDI bytes) from jalv's output
    actions: list = field(default_factory=list)   # (frame time, action, argument) as issued


class Driver:
    """The keys client (timebase master, keys, transport script) and the capture client."""

    def __init__(self, server, case):
        self.case = case
        self.run = Run()
        self.tempo = TempoMap(case.tempo)
        self.pending_tempo = None
        self.armed = False
        self.period = 0
        self.keys_due = True
        self.finished = threading.Event()
        self.failure = None

        self.keys = open_client("larkspur-keys", server)
        self.keys_out = self.keys.midi_outports.register("out")
        self.capture = open_client("larkspur-capture", server)
        self.capture_in = self.capture.midi_inports.register("in")

        self.keys.set_process_callback(self._keys_process)
        self.capture.set_process_callback(self._capture_process)
        if not self.keys.set_timebase_callback(self._timebase, False):
            raise RuntimeError("could not become the JACK timebase master")

    def activate(self):
        self.keys.activate()
        self.capture.activate()

    def close(self):
        for client in (self.keys, self.capture):
            try:
                client.deactivate()
            except jack.JackError:
                pass
            client.close()

    # Realtime callbacks: short, no waiting; a failure is kept and reported by the main thread.

    def _keys_process(self, frames):
        try:
            self.keys_out.clear_buffer()
            if not self.armed or self.finished.is_set():
                return
            state, pos = self.keys.transport_query_struct()
            now = self.keys.last_frame_time
            bbt = pos.valid & jack.POSITION_BBT
            self.run.periods.append(
                Period(now, state, pos.frame, pos.beats_per_minute if bbt else None))

            # Stopping forgets the held keys, so they are pressed again in the first period the
            # transport is not rolling (jalv reports the stop in that same period).
            if state == jack.ROLLING:
                self.keys_due = True
            elif self.keys_due:
                for note in self.case.keys:
                    self.keys_out.write_midi_event(0, bytes((0x90, note, 100)))
                    self.run.keys.append((now, note))
                self.keys_due = False
            if self.period == self.case.release:
                for note in self.case.keys:
                    self.keys_out.write_midi_event(0, bytes((0x80, note, 0)))
                    self.run.releases.append((now, note))

            for at, action, argument in self.case.script:
                if at != self.period:
                    continue
                self.run.actions.append((now, action, argument))
                if action == "start":
                    self.keys.transport_start()
                elif action == "stop":
                    self.keys.transport_stop()
                elif action == "locate":
                    self.keys.transport_locate(argument)
                elif action == "tempo":
                    self.pending_tempo = argument
                elif action == "end":
                    self.finished.set()
            self.period += 1
        except Exception as error:  # noqa: BLE001 - reported from the main thread
            self.failure = error
            self.finished.set()

    def _timebase(self, state, blocksize, pos, new_pos):
        # pos is the next period's position; its frame is set by JACK, the rest is ours.
        if self.pending_tempo is not None:
            self.tempo.change(pos.frame, self.pending_tempo)
            self.pending_tempo = None
        ppq = self.tempo.ppq(pos.frame)
        bar = int(ppq // 4.0)
        in_bar = ppq - 4.0 * bar
        beat = int(in_bar)
        pos.valid = jack.POSITION_BBT
        pos.bar = bar + 1
        pos.beat = beat + 1
        pos.tick = min(int((in_bar - beat) * TICKS_PER_BEAT), int(TICKS_PER_BEAT) - 1)
        pos.bar_start_tick = bar * 4 * TICKS_PER_BEAT
        pos.beats_per_bar = 4.0
        pos.beat_type = 4.0
        pos.ticks_per_beat = TICKS_PER_BEAT
        pos.beats_per_minute = self.tempo.bpm(pos.frame)

    def _capture_process(self, frames):
        if not self.armed:
            return
        base = self.capture.last_frame_time
        for offset, data in self.capture_in.incoming_midi_events():
            self.run.captured.append((base + offset, bytes(data)))


# --- expectation -----------------------------------------------------------------------------

def transport_script(run, tempo_map, bpm):
    """The logged periods as a host session for larkspur-render --transport, at samples from
    the first logged period: what jalv saw change, in the period it saw it."""
    t0 = run.periods[0].time
    lines = []
    playing, frame = False, 0
    for p in run.periods:
        at = p.time - t0
        expected_frame = frame + PERIOD if playing else frame
        if p.frame != expected_frame:
            lines.append("%d locate %d %.12f" % (at, p.frame, tempo_map.ppq(p.frame)))
        # A period without bar and beat (jalv then sends no tempo) keeps the tempo.
        if p.bpm is not None and abs(p.bpm - bpm) > 1e-9:
            lines.append("%d tempo %.9f" % (at, p.bpm))
            bpm = p.bpm
        rolling = p.state == jack.ROLLING
        if rolling != playing:
            lines.append("%d %s" % (at, "play" if rolling else "stop"))
        playing, frame = rolling, p.frame
    keys = [(time_, "on %d 100" % note) for time_, note in run.keys]
    keys += [(time_, "off %d" % note) for time_, note in run.releases]
    for time_, event in sorted(keys, key=lambda k: k[0]):
        lines.append("%d %s" % (time_ - t0, event))
    lines.append("%d end" % (run.periods[-1].time - t0 + PERIOD))
    return "\n".join(lines) + "\n"


def grid_notes(events):
    """(sample, on/off/cc, channel, note or controller, velocity or value) of the notes and
    controllers on the grids' channels."""
    notes = []
    for sample, data in events:
        if len(data) < 3 or data[0] & 0xF0 not in (0x80, 0x90, 0xB0):
            continue
        channel = (data[0] & 0x0F) + 1
        if channel not in GRID_CHANNELS:
            continue
        if data[0] & 0xF0 == 0xB0:
            notes.append((sample, "cc", channel, data[1], data[2]))
            continue
        on = data[0] & 0xF0 == 0x90 and data[2] > 0
        notes.append((sample, "on" if on else "off", channel, data[1], data[2] if on else 0))
    return sorted(notes)


def read_record_output(path):
    events = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"output (\d+) ([0-9a-fA-F]+)\s*$", line)
            if m:
                events.append((int(m.group(1)), bytes.fromhex(m.group(2))))
    return events


def compare(expected, played):
    """The same notes must come out, each at its expected sample plus one constant latency,
    give or take a sample. Notes are paired in order per (on/off, channel, note, velocity).
    Returns (latency, problems, the render's sample of the first difference or None)."""
    expected_by_kind, played_by_kind = defaultdict(list), defaultdict(list)
    for n in expected:
        expected_by_kind[n[1:]].append(n[0])
    for n in played:
        played_by_kind[n[1:]].append(n[0])

    diffs = sorted(pb - pa for kind in expected_by_kind
                   for pa, pb in zip(expected_by_kind[kind], played_by_kind[kind]))
    latency = diffs[len(diffs) // 2] if diffs else 0

    problems, first = [], None
    for kind in sorted(set(expected_by_kind) | set(played_by_kind)):
        a, b = expected_by_kind[kind], played_by_kind[kind]
        label = "%s ch %d note %d vel %d" % kind
        if len(a) != len(b):
            problems.append("%s: %d in the render, %d from jalv" % (label, len(a), len(b)))
        for i in range(max(len(a), len(b))):
            if i < len(a) and i < len(b) and abs(b[i] - a[i] - latency) <= 1:
                continue
            at = min(([a[i]] if i < len(a) else []) + ([b[i] - latency] if i < len(b) else []))
            first = at if first is None else min(first, at)
            if i < len(a) and i < len(b):
                problems.append("%s: render at %d, jalv at %d" % (label, a[i], b[i]))
            break  # the rest of this note's pairs are shifted; one report is enough
    return latency, problems, first


def show_window(expected, played, latency, at, span=RATE // 2):
    """The notes both sides played from a little before the first difference on, in time
    order."""
    def rows(notes, shift):
        return ["%8d %-3s ch %2d note %3d vel %3d" % ((n[0] - shift,) + n[1:]) for n in notes
                if at - RATE // 20 <= n[0] - shift < at + span][:16]
    print("  first difference at sample %d (%.3f s); from just before it:" % (at, at / RATE))
    left, right = rows(expected, 0), rows(played, latency)
    print("    %-40s %s" % ("render", "jalv (latency removed)"))
    for i in range(max(len(left), len(right))):
        print("    %-40s %s" % (left[i] if i < len(left) else "",
                                right[i] if i < len(right) else ""))


# --- the test --------------------------------------------------------------------------------

def passed_releases_problems(case, run):
    """Each key went out on its own channel while stopped, and its release went out after the
    start, before the stop: nothing is left on downstream. (The driver presses the keys again
    after the stop, as a stop forgets them.)"""
    problems = []
    started = min(t for t, action, _ in run.actions if action == "start")
    stopped = min(t for t, action, _ in run.actions if action == "stop")
    for note in case.keys:
        ons = [t for t, d in run.captured
               if len(d) == 3 and d[0] == 0x90 and d[1] == note and d[2] > 0]
        offs = [t for t, d in run.captured
                if len(d) == 3 and d[1] == note and (d[0] == 0x80 or (d[0] == 0x90 and d[2] == 0))]
        if not ons or ons[0] >= started:
            problems.append("key %d was not echoed before the start" % note)
        elif len([t for t in offs if started <= t < stopped]) != 1:
            problems.append("key %d: %d releases went through while playing (1 expected)"
                            % (note, len([t for t in offs if started <= t < stopped])))
    print("  releases of the keys that went through while stopped: %s"
          % ("passed" if not problems else "missing"))
    return problems


def registry_full_hint(work):
    """JACK keeps at most eight servers in one registry (/dev/shm/jack-shm-registry), and a
    server killed without its clean shutdown keeps its entry there for good: a machine that
    has seen eight such deaths starts no further server."""
    try:
        with open(os.path.join(work, "jackd.log"), errors="replace") as f:
            if "Too many servers already active" in f.read():
                return ("; JACK's registry is full of servers that ended without unregistering:"
                        " with no jackd running, removing /dev/shm/jack-shm-registry mends it")
    except OSError:
        pass
    return ""


def run_case(name, case, render, bundle, work):
    server = "larkspur-test-%d" % os.getpid()
    env = dict(os.environ, JACK_DEFAULT_SERVER=server, JACK_NO_START_SERVER="1",
               JACK_NO_AUDIO_RESERVATION="1", LV2_PATH=os.path.dirname(os.path.abspath(bundle)))
    os.environ.update(JACK_DEFAULT_SERVER=server, JACK_NO_START_SERVER="1")

    state_file = os.path.join(work, "state.bin")
    args = [render, "--rate", str(RATE), "--tempo", str(case.tempo), "--bars", "1", "--quiet",
            "--save-state", state_file]
    for setting in case.settings:
        args += ["--set", setting]
    subprocess.run(args, check=True, timeout=60)
    with open(state_file, "rb") as f:
        write_state_dir(os.path.join(work, "jalv-state"), f.read())

    jackd = jalv = driver = None
    logs = {n: open(os.path.join(work, n + ".log"), "w") for n in ("jackd", "jalv")}
    try:
        jackd = subprocess.Popen(
            ["jackd", "-n", server, "--no-realtime", "--sync", "--timeout", "5000",
             "-d", "dummy", "-r", str(RATE), "-p", str(PERIOD)],
            env=env, stdin=subprocess.DEVNULL, stdout=logs["jackd"], stderr=subprocess.STDOUT)

        def server_up():
            if jackd.poll() is not None:
                raise RuntimeError("jackd exited with %d (see jackd.log)%s"
                                   % (jackd.returncode, registry_full_hint(work)))
            try:
                open_client("larkspur-probe", server).close()
                return True
            except jack.JackOpenError:
                return False
        wait_for(server_up, STARTUP_TIMEOUT, "jackd")

        driver = Driver(server, case)
        driver.activate()

        jalv_name = "larkspur-jalv"
        # jalv reads commands from stdin until it closes; the pipe stays open while it plays.
        jalv = subprocess.Popen(
            ["jalv", "-x", "-n", jalv_name, "-l", os.path.join(work, "jalv-state"), URI],
            env=env, stdin=subprocess.PIPE, stdout=logs["jalv"], stderr=subprocess.STDOUT)

        def jalv_up():
            if jalv.poll() is not None:
                raise RuntimeError("jalv exited with %d (see jalv.log)" % jalv.returncode)
            return (driver.keys.get_ports(jalv_name + ":", is_midi=True, is_input=True) and
                    driver.keys.get_ports(jalv_name + ":", is_midi=True, is_output=True))
        wait_for(jalv_up, STARTUP_TIMEOUT, "jalv's MIDI ports")
        jalv_in = driver.keys.get_ports(jalv_name + ":", is_midi=True, is_input=True)[0]
        jalv_out = driver.keys.get_ports(jalv_name + ":", is_midi=True, is_output=True)[0]
        # jalv makes its ports before it activates its client, and JACK refuses to connect
        # ports of an inactive client: try until it is active.
        def connected():
            try:
                if not driver.keys_out.is_connected_to(jalv_in):
                    driver.keys.connect(driver.keys_out, jalv_in)
                if not driver.capture_in.is_connected_to(jalv_out):
                    driver.keys.connect(jalv_out, driver.capture_in)
                return True
            except jack.JackError:
                return False
        wait_for(connected, STARTUP_TIMEOUT, "jalv's ports connected")

        # Start from a stopped transport at 0, then let a few periods pass so that jalv has
        # reported it.
        driver.keys.transport_stop()
        driver.keys.transport_locate(0)
        time.sleep(0.2)
        wait_for(lambda: driver.keys.transport_query_struct()[0] == jack.STOPPED and
                 driver.keys.transport_frame == 0, STARTUP_TIMEOUT, "the transport at 0")
        time.sleep(0.1)

        started = time.monotonic()
        driver.armed = True
        driver.finished.wait(CASE_TIMEOUT)
        took = time.monotonic() - started
        if driver.failure is not None:
            raise RuntimeError("the JACK process callback failed: %r" % driver.failure)
        if not driver.finished.is_set():
            raise RuntimeError("the transport script did not finish within %.0f s"
                               % CASE_TIMEOUT)
        driver.armed = False
        time.sleep(0.05)
    finally:
        if driver is not None:
            driver.close()

        def close_stdin():
            jalv.stdin.close()
        stop_process(jalv, "jalv", gentle=close_stdin if jalv is not None else None)
        stop_process(jackd, "jackd")
        for log in logs.values():
            log.close()

    run = driver.run
    periods = run.periods
    t0 = periods[0].time
    gaps = [b.time - a.time for a, b in zip(periods, periods[1:]) if b.time - a.time != PERIOD]
    if gaps:
        raise RuntimeError("JACK skipped periods (frame time steps %s)" % sorted(set(gaps)))

    script = transport_script(run, driver.tempo, case.tempo)
    script_file = os.path.join(work, "transport.txt")
    with open(script_file, "w", encoding="utf-8") as f:
        f.write(script)
    record = os.path.join(work, "render.record")
    subprocess.run([render, "--state", state_file, "--rate", str(RATE), "--block", str(PERIOD),
                    "--tempo", str(case.tempo), "--transport", script_file,
                    "--record", record, "--quiet"], check=True, timeout=120)

    end = periods[-1].time + PERIOD
    # The render's last block, after the end, is jalv's next period, which is not captured.
    expected = [n for n in grid_notes(read_record_output(record)) if n[0] < end - t0]
    played = grid_notes([(t - t0, data) for t, data in run.captured if t0 <= t < end])
    with open(os.path.join(work, "jalv-notes.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(" ".join(map(str, n)) for n in played) + "\n")

    ons = sum(1 for n in expected if n[1] == "on")
    print("case %s: %d periods (%.1f s), transport: %s" % (
        name, len(periods), took, "; ".join(l for l in script.splitlines() if " on " not in l)))
    def count(notes, kind):
        return sum(1 for n in notes if n[1] == kind)
    print("  render: %d note-ons, %d note-offs, %d controllers on channels 10-14; jalv: %d, %d, %d"
          % (ons, count(expected, "off"), count(expected, "cc"), count(played, "on"),
             count(played, "off"), count(played, "cc")))

    if ons < case.min_notes:
        return ["the render played only %d notes (at least %d expected): the case is broken"
                % (ons, case.min_notes)]
    if case.releases_pass:
        problems = passed_releases_problems(case, run)
        if problems:
            return problems
    if case.min_notes_stopped:
        started = min(t for t, action, _ in run.actions if action == "start") - t0
        released = run.releases[0][0] - t0 if run.releases else 0
        stopped_ons = sum(1 for n in expected if n[1] == "on" and released <= n[0] < started)
        print("  %d note-ons while the transport stood still%s" % (
            stopped_ons, " after the keys went up" if run.releases else ""))
        if stopped_ons < case.min_notes_stopped:
            return ["only %d note-ons while stopped (at least %d expected): no free running"
                    % (stopped_ons, case.min_notes_stopped)]
        # Grid 1 plays quarter notes: while free running, at the host's tempo (its steps are
        # rounded up to whole samples, and the resync pulls one back, by a few samples).
        quarter = RATE * 60.0 / case.tempo
        onsets = [n[0] for n in played if n[1] == "on" and n[2] == 10 and n[0] < started]
        gaps = [b - a for a, b in zip(onsets, onsets[1:])]
        if not gaps or any(abs(g - quarter) > 20 for g in gaps):
            return ["grid 1's quarter notes while stopped came %s samples apart, not %.0f"
                    % (sorted(set(gaps)), quarter)]
    latency, problems, first = compare(expected, played)
    print("  latency: %d samples%s" % (latency, " (from mismatched notes)" if problems else ""))
    if first is not None:
        show_window(expected, played, latency, first)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--render", required=True, help="the larkspur-render program")
    parser.add_argument("--bundle", required=True, help="the built Larkspur.lv2")
    parser.add_argument("--work", help="the folder for the logs and files (default: jalv-CASE "
                        "in the current folder); kept when the case fails")
    args = parser.parse_args()

    for tool in ("jackd", "jalv"):
        if shutil.which(tool) is None:
            print("%s is not installed (scripts/install-deps.sh installs it)" % tool)
            return 1

    work = os.path.abspath(args.work or "jalv-" + args.case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        problems = run_case(args.case, CASES[args.case], args.render, args.bundle, work)
    except Exception as error:
        print("case %s: %s (files in %s)" % (args.case, error, work))
        for log in ("jackd.log", "jalv.log"):
            path = os.path.join(work, log)
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as f:
                    print("--- %s (end) ---\n%s" % (log, "".join(f.readlines()[-20:])))
        return 1

    if problems:
        print("  %d differences between jalv and the render (files in %s):" % (len(problems),
                                                                            work))
        for p in problems[:20]:
            print("    " + p)
        return 1
    print("  jalv played the render's notes")
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
