"""The README's examples run as they stand, each as a script in a directory outside the checkout, against the
package under test, and print what their comments say; the runtime release it names is the one the project pins."""

import importlib
import importlib.metadata
import io
import os
import pathlib
import pkgutil
import re
import site
import subprocess
import sys
import tokenize

import pytest

import zarn_frame_protocol
import zarn_frame_protocol.generated
from conftest import PACKAGE_ROOT

HERE = pathlib.Path(__file__).resolve().parent
README = HERE.parent / "README.md"


def examples():
    """(heading of its section, code) of each python block of the README."""
    found, heading = [], None
    for block in re.finditer(r"^## ([^\n]*)$|^```python\n(.*?)^```$", README.read_text(), re.M | re.S):
        if block[1]:
            heading = block[1]
        else:
            found.append((heading, block[2]))
    return found


def expected_output(code):
    """Patterns of the lines that the example prints: one for each line that calls print(), from the comment on
    that line and the comment lines aligned with it below ("# " taken off the first, "#" and one space off the
    others, the rest joined as it stands); "..." stands for any text."""
    lines = code.splitlines()
    patterns = []
    for i, line in enumerate(lines):
        if not line.lstrip().startswith("print("):
            continue
        comments = [t for t in tokenize.generate_tokens(io.StringIO(line).readline) if t.type == tokenize.COMMENT]
        assert comments, f"a print() without the output it gives: {line}"
        column = comments[0].start[1]
        text = comments[0].string.removeprefix("# ")
        for more in lines[i + 1:]:
            if len(more) <= column or more[:column].strip() or more[column] != "#":
                break
            text += more[column + 1:].removeprefix(" ")
        patterns.append(".*".join(re.escape(part) for part in text.split("...")))
    return patterns


EXAMPLES = examples()


def test_the_readme_has_its_examples():
    assert len(EXAMPLES) >= 8
    assert all(expected_output(code) for _, code in EXAMPLES)


@pytest.mark.parametrize("code", [code for _, code in EXAMPLES], ids=[heading for heading, _ in EXAMPLES])
def test_an_example_runs_as_it_stands_and_prints_what_it_says(code, tmp_path):
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    if PACKAGE_ROOT not in [pathlib.Path(p).resolve() for p in site.getsitepackages()]:
        env["PYTHONPATH"] = str(PACKAGE_ROOT)  # a package in the checkout or another tree, not installed
    script = tmp_path / "example.py"
    script.write_text(code)
    res = subprocess.run([sys.executable, script.name], capture_output=True, text=True, cwd=tmp_path, env=env)
    assert res.returncode == 0, res.stderr
    printed = res.stdout.splitlines()
    patterns = expected_output(code)
    assert len(printed) == len(patterns), printed
    for line, pattern in zip(printed, patterns):
        assert re.fullmatch(pattern, line), (line, pattern)


def runtime_pins(text):
    return set(re.findall(r"kaitaistruct\s*[=<>!~][^\"'`\s,\]]*", text))


def test_the_runtime_release_is_named_alike_everywhere():
    named = runtime_pins(README.read_text())
    assert named == {"kaitaistruct==0.11"}
    for other in (HERE.parent / "pyproject.toml", HERE.parent / "Makefile"):
        if other.exists():  # the checkout's; an installed package's requirement is checked below
            assert runtime_pins(other.read_text()) == named, other
    try:
        required = importlib.metadata.requires("zarn_frame_protocol")
    except importlib.metadata.PackageNotFoundError:
        return
    assert {r.replace(" ", "") for r in required if r.startswith("kaitaistruct")} == named


def our_functions():
    """{name: module} of the functions (not classes) that the package's modules define."""
    found = {}
    for package in (zarn_frame_protocol, zarn_frame_protocol.generated):
        for info in pkgutil.iter_modules(package.__path__):
            module = importlib.import_module(package.__name__ + "." + info.name)
            for name, value in vars(module).items():
                if callable(value) and not isinstance(value, type) and not name.startswith("_") \
                        and getattr(value, "__module__", None) == module.__name__:
                    found[name] = module.__name__
    return found


def test_the_readme_names_each_function_with_its_module():
    functions = our_functions()
    assert "zarn_datetime_to_epoch_seconds" in functions
    text = README.read_text()
    bare = [name for name in functions if re.search(r"(?<![\w.])%s\b" % name, text)]
    assert bare == []
    assert any(re.search(r"\.%s\b" % name, text) for name in functions)
