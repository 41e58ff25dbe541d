"""The set-up of the checkout: on a machine without CPython 3.12, `make` refuses at once, says what to install and
leaves what it finds in place; under pyenv, a 3.12 that is not the selected version is found; the build's output
is kept out of sight unless it failed; the installed wheel is kept only while no source changed."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
SCRIPTS = ROOT / "scripts"

pytestmark = pytest.mark.skipif(not (SCRIPTS / "find_python.sh").is_file() or not shutil.which("make"),
                                reason="the checkout's scripts and make (not copied beside an installed package)")


def executable(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("#!/bin/sh\n" + text)
    path.chmod(0o755)
    return path


@pytest.fixture
def machine(tmp_path):
    """A machine under pyenv with no CPython 3.12 selected: pyenv's root (with no versions yet), the shim of an
    unselected python3.12, which fails as pyenv's does, and a python3 of another release; returns the root and
    the environment to run in."""
    if any(pathlib.Path(p).exists() for p in ("/usr/bin/python3.12", "/usr/local/bin/python3.12")):
        pytest.skip("this machine has a CPython 3.12 outside pyenv")
    root = tmp_path / "pyenv"
    (root / "versions").mkdir(parents=True)
    bin_dir = tmp_path / "bin"
    executable(bin_dir / "pyenv", f'[ "$1" = root ] && echo "{root}"\n')
    executable(bin_dir / "python3.12", 'echo "pyenv: python3.12: command not found" >&2\nexit 127\n')
    executable(bin_dir / "python3", "exit 1\n")
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PYENV", "MAKE", "VIRTUAL_ENV"))}
    env["PATH"] = f"{bin_dir}:/usr/bin:/bin"
    return root, env


@pytest.mark.parametrize("state", ["a fresh clone", "a .venv of another Python and its build"])
def test_make_refuses_at_once_without_cpython_3_12(machine, tmp_path, state):
    _, env = machine
    checkout = tmp_path / "checkout"
    checkout.mkdir()
    shutil.copy(ROOT / "Makefile", checkout)
    shutil.copytree(SCRIPTS, checkout / "scripts")
    left = []
    if state != "a fresh clone":
        left = [executable(checkout / ".venv" / "bin" / "python", "exit 1\n"), checkout / "build" / "CMakeCache.txt"]
        left[1].parent.mkdir()
        left[1].write_text("# configured against the other Python\n")
    res = subprocess.run(["make", "demo"], cwd=checkout, env=env, capture_output=True, text=True, timeout=120)
    assert res.returncode != 0
    assert "no CPython 3.12 found" in res.stderr
    assert "pyenv install 3.12" in res.stderr and "python3.12-dev" in res.stderr and "python3.12-venv" in res.stderr
    assert res.stdout == ""
    # Nothing made, nothing removed.
    assert sorted(p.relative_to(checkout).as_posix() for p in checkout.rglob("*") if p.is_file()
                  and "scripts" not in p.parts) == sorted(["Makefile"] + [p.relative_to(checkout).as_posix()
                                                                          for p in left])


def readme_install_line():
    """The README's line that installs the package into `v`."""
    lines = (ROOT / "README.md").read_text().splitlines()
    (line,) = [ln.strip() for ln in lines if ln.startswith("    ") and "find_python.sh" in ln and "pip install" in ln]
    return line


def test_the_readme_install_line_stops_at_the_refusal_without_cpython_3_12(machine, tmp_path):
    # Run as the README says, in the checkout: the refusal alone, in words that fit that line (not make's), and
    # nothing made.
    _, env = machine
    checkout = tmp_path / "checkout"
    shutil.copytree(SCRIPTS, checkout / "scripts")
    res = subprocess.run(["sh", "-c", readme_install_line()], cwd=checkout, env=env, capture_output=True,
                         text=True, timeout=120)
    assert (res.returncode, res.stdout) == (1, "")
    assert res.stderr.startswith("find_python.sh: no CPython 3.12 found")
    assert " ".join(res.stderr.split()).endswith("then run the same command again.") and "make" not in res.stderr
    assert [p.name for p in checkout.iterdir()] == ["scripts"]


@pytest.mark.skipif(not shutil.which("git") or subprocess.run(["git", "rev-parse"], cwd=ROOT).returncode,
                    reason="a git checkout")
def test_git_ignores_the_environment_that_the_install_line_makes():
    assert "v/bin/pip" in readme_install_line()
    assert subprocess.run(["git", "check-ignore", "-q", "v/bin/python"], cwd=ROOT).returncode == 0


def test_a_pyenv_version_not_selected_is_found(machine):
    root, env = machine
    found = root / "versions" / "3.12.99" / "bin" / "python3.12"
    found.parent.mkdir(parents=True)
    found.symlink_to(sys._base_executable)  # the CPython 3.12 that runs these tests, with its headers and venv
    res = subprocess.run([SCRIPTS / "find_python.sh"], env=env, capture_output=True, text=True, timeout=120)
    assert (res.returncode, res.stdout, res.stderr) == (0, f"{found}\n", "")


QUIET_CASES = {
    "success": ("echo '[ 50%] Building CXX object x.o'", 0, ""),
    "failure": ("echo 'gmake[1]: Entering directory /b'; echo 'x.cpp:1:1: error: expected'; exit 2", 2,
                "x.cpp:1:1: error: expected\n"),
    "warning": ("echo 'make[2]: Leaving directory /b'; echo 'x.cpp:2:3: warning: unused'", 0,
                "x.cpp:2:3: warning: unused\n"),
}


@pytest.mark.parametrize("case", QUIET_CASES)
def test_the_build_is_quiet_unless_it_fails_or_warns(tmp_path, case):
    command, status, shown = QUIET_CASES[case]
    log = tmp_path / "logs" / "build.log"
    res = subprocess.run([SCRIPTS / "quietly.sh", log, "sh", "-c", command], capture_output=True, text=True)
    assert res.returncode == status
    assert res.stdout == ""
    assert res.stderr.startswith(shown)
    if status:  # where the whole of it lies
        assert res.stderr.endswith(f"its output is in {log}\n")
    else:
        assert res.stderr == shown
    assert "Building CXX" in log.read_text() or "directory" in log.read_text()


# Changes to a checkout, and whether the sources' hash that test_installed.sh keeps its wheel under must change
# with them (so that `make test` never tests a wheel built from other sources).
HASH_CHANGES = {
    "nothing": (lambda top: None, False),
    "a new untracked source": (lambda top: (top / "src" / "b.cpp").write_text("int b;\n"), True),
    "a source's content, its name and size kept": (lambda top: (top / "src" / "a.cpp").write_text("int z;\n"), True),
    "a tracked source deleted": (lambda top: (top / "src" / "a.cpp").unlink(), True),
    "a source renamed": (lambda top: (top / "src" / "a.cpp").rename(top / "src" / "c.cpp"), True),
    "a test changed": (lambda top: (top / "tests" / "test_a.py").write_text("x = 2\n"), False),
    "a new bench file": (lambda top: (top / "bench" / "b.py").write_text("y = 1\n"), False),
    "an ignored file": (lambda top: (top / "build" / "a.o").write_bytes(b"\0"), False),
}


def sources_hash(cwd):
    res = subprocess.run([sys.executable, SCRIPTS / "sources_hash.py"], cwd=cwd, capture_output=True, text=True,
                         env={k: v for k, v in os.environ.items() if not k.startswith("GIT_")})
    return res.returncode, res.stdout.strip()


@pytest.mark.skipif(not shutil.which("git"), reason="git")
@pytest.mark.parametrize("change", HASH_CHANGES)
def test_the_sources_hash_follows_every_source(tmp_path, change):
    top = tmp_path / "checkout"
    for name, text in {"src/a.cpp": "int a;\n", "pyproject.toml": "[project]\n", "tests/test_a.py": "x = 1\n",
                       "bench/a.py": "y = 0\n", ".gitignore": "/build/\n", "build/keep": ""}.items():
        (top / name).parent.mkdir(parents=True, exist_ok=True)
        (top / name).write_text(text)
    subprocess.run(["git", "init", "-q", top], check=True)
    subprocess.run(["git", "add", "."], cwd=top, check=True)
    status, before = sources_hash(top)
    assert status == 0 and len(before) == 64
    apply, changes = HASH_CHANGES[change]
    apply(top)
    after = sources_hash(top)
    assert after[0] == 0 and (after[1] != before) == changes
    assert sources_hash(top / "tests") == after  # the same from anywhere in the work tree
    assert sources_hash(tmp_path)[0] != 0 and sources_hash(tmp_path)[1] == ""  # outside a work tree
