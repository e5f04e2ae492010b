#!/usr/bin/env python3
"""Runs the program on random sequences of steps through its test hook.

Each run opens one of the given projects (a copy of its own), gives it a
random sequence of 4-12 steps (commands, outlook tasks and pages, current
objects, list selections, answers, dialog buttons, file choices, waits) and
must end by itself: exit status 0, or 3 when a step failed (a random step
often does), within the time limit, without a crash or a sanitizer report.
A failing run keeps its script; it runs again with

    Vestrel PROJECT --test-script SCRIPT --dump-state STATE.json

The GUI tests run a few sequences (shell/tests/RandomCommandsProgramTest);
any number runs on demand, for example 500 on four workers:

    VESTREL_RANDOM_SEQUENCES=500 VESTREL_RANDOM_JOBS=4 \\
        ctest --test-dir build -R RandomCommands --output-on-failure

or directly, under a display, with projects of your own:

    python3 scripts/random-commands.py --program build/shell/Vestrel \\
        --project a.vtj --project b.vtj --data FILE.05o --runs 500 --jobs 4
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

# Menu and toolbar commands. Left out: the ones that start another program
# (Google Earth, the project folder, help, the ephemeris download task).
COMMANDS = [
    57600, 57601, 57602, 57603, 57604, 57643, 57664, 57665, 59392, 59393,
    32887, 32896, 32778, 32799, 32779, 32798, 32857, 32776, 32865, 32793, 32794,
    32890, 32830, 32832, 32906, 33024, 32900, 32907, 32873, 33017, 32917, 33021,
    32922, 32871, 32904, 32780, 32792, 32992, 32994, 32996, 33033, 33039,
    32825, 32826, 32898, 32899, 32997, 33020, 33030, 33036, 33071, 33072,
    32833, 32889, 32874, 33019, 33023, 32977,
]
TASKS = [26, 27, 1, 28, 20, 4, 30, 32, 33, 31, 5, 34, 35, 36, 37, 38, 39, 42, 40]
CRASH_MARKS = ("AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error:",
               "double free", "free(): ", "corrupted", "Segmentation fault", "terminate called")


def make_steps(rng, data_files, count):
    kinds = ["command"] * 6 + ["task"] * 2 + ["page", "current", "select", "answer", "button",
                                              "files", "wait-idle", "output-page"]
    steps = []
    for _ in range(count):
        kind = rng.choice(kinds)
        if kind == "command":
            steps.append(str(rng.choice(COMMANDS)))
        elif kind == "task":
            steps.append("task %d" % rng.choice(TASKS))
        elif kind == "page":
            steps.append("page %d" % rng.randrange(5))
        elif kind == "current":
            steps.append("current %s %d" % (rng.choice(["obs", "vector", "baseline", "station"]), rng.randrange(2)))
        elif kind == "select":
            steps.append("select " + " ".join(str(r) for r in sorted(rng.sample(range(3), rng.randint(1, 2)))))
        elif kind == "answer":
            steps.append("answer " + rng.choice(["ok", "cancel", "yes", "no"]))
        elif kind == "button":
            steps.append("button " + rng.choice(["ok", "cancel"]))
        elif kind == "files":
            chosen = rng.sample(data_files, rng.randint(0, len(data_files))) if data_files else []
            steps.append(("files " + "|".join(chosen)).strip())
        elif kind == "wait-idle":
            steps.append("wait-idle")
        else:
            steps.append("output-page %d" % rng.randrange(3))
    return steps


def run_one(args, index):
    seed = args.seed + index
    rng = random.Random(seed)
    project = rng.choice(args.project)
    count = rng.randint(args.min_steps, args.max_steps)
    steps = make_steps(rng, args.data, count)
    folder = os.path.join(args.work, "run%04d" % seed)
    os.makedirs(os.path.join(folder, "config"), exist_ok=True)
    os.makedirs(os.path.join(folder, "data"), exist_ok=True)
    copy = os.path.join(folder, os.path.basename(project))
    shutil.copyfile(project, copy)
    script = os.path.join(folder, "script.txt")
    with open(script, "w", encoding="utf-8") as out:
        out.write("\n".join(steps) + "\n")
    dump = os.path.join(folder, "state.json")
    env = dict(os.environ, VESTREL_CONFIG_DIR=os.path.join(folder, "config"),
               VESTREL_DATA_DIR=os.path.join(folder, "data"))
    command = ["timeout", "-k", "5", str(args.timeout), args.program, copy,
               "--test-script", script, "--dump-state", dump]
    with open(os.path.join(folder, "stderr.txt"), "wb") as err:
        status = subprocess.call(command, env=env, stdout=subprocess.DEVNULL, stderr=err, cwd=folder)
    with open(os.path.join(folder, "stderr.txt"), "rb") as err:
        stderr = err.read().decode("utf-8", "replace")
    problem = None
    if status in (124, 137):
        problem = "hung (ended after %d s)" % args.timeout
    elif status not in (0, 3):
        problem = "ended with status %d" % status
    else:
        mark = next((m for m in CRASH_MARKS if m in stderr), None)
        if mark:
            problem = "reported '%s'" % mark
    if problem is None and not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return seed, project, steps, status, problem, stderr, folder


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--project", action="append", required=True, help="a .vtj project (repeatable)")
    parser.add_argument("--data", action="append", default=[], help="a file the file dialogs may return")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--min-steps", type=int, default=4)
    parser.add_argument("--max-steps", type=int, default=12)
    parser.add_argument("--timeout", type=int, default=120, help="seconds a run may take")
    parser.add_argument("--work", default=None, help="folder of the runs (kept for failures)")
    parser.add_argument("--keep", action="store_true", help="keep the folders of passing runs too")
    args = parser.parse_args()
    args.work = args.work or tempfile.mkdtemp(prefix="vestrel-random-")
    failures = 0
    statuses = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for seed, project, steps, status, problem, stderr, folder in pool.map(
                lambda i: run_one(args, i), range(args.runs)):
            statuses[status] = statuses.get(status, 0) + 1
            if problem:
                failures += 1
                print("FAILED seed %d (%s) on %s: %s\n  steps: %s\n  folder: %s\n%s" % (
                    seed, problem, os.path.basename(project), problem, " ; ".join(steps), folder,
                    "\n".join(stderr.splitlines()[-30:])), flush=True)
    print("random commands: %d runs, %d failed; exit statuses %s; runs in %s" % (
        args.runs, failures, dict(sorted(statuses.items())), args.work), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
