"""The headers in layers (docs/engine.md, "Headers"), read from the source tree.

base.hpp holds what the codec modules and the engine share and stands on nothing of
the engine's; the engine's headers build on it; zarn.hpp, the codec module's header,
is a leaf that brings the module-facing headers only, and no file of the engine
includes it. A plain codec module includes zarn.hpp alone. The source tree is beside
the tests in a checkout only: the installed package's run has none to read.
"""

import pathlib
import re

import pytest

SRC = pathlib.Path(__file__).resolve().parent.parent / "src"
CORE = SRC / "core"
MODULES = SRC / "modules"

pytestmark = pytest.mark.skipif(not (CORE / "base.hpp").exists(), reason="no source tree beside the tests")

# What base.hpp must never reach: the engine's part of the module state, CPython's
# private surface, and the function type's engine side.
NOT_UNDER_BASE = {"state.hpp", "watch.hpp", "cpython.hpp", "function.hpp"}
# The headers a codec module gets through zarn.hpp, and all that zarn.hpp may reach.
MODULE_FACING = {"ref.hpp", "base.hpp", "calls.hpp", "define.hpp", "imports.hpp", "render.hpp"}
# The modules that drive records or streams themselves and include engine headers by
# name beside zarn.hpp; every other module includes zarn.hpp alone of the core's.
ENGINE_USERS = {"util.cpp", "zarn_data_text.cpp", "zarn_frame.cpp", "zarn_message.cpp"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def includes(path):
    """The files of ours that `path` includes by a quoted name, resolved beside it (a
    name found nowhere there is the interpreter's, as cpython_check.c includes them)."""
    targets = ((path.parent / name).resolve() for name in INCLUDE.findall(path.read_text()))
    return [t for t in targets if t.is_file()]


def reach(path):
    """Every file that including `path` brings in, itself excluded."""
    seen, todo = set(), [path.resolve()]
    while todo:
        for target in includes(todo.pop()):
            if target not in seen:
                seen.add(target)
                todo.append(target)
    return seen


def core_names(paths):
    return {p.name for p in paths if p.parent == CORE.resolve()}


def test_no_file_of_the_engine_includes_zarn_hpp():
    offenders = [p.name for p in sorted(CORE.iterdir()) if p.suffix in (".hpp", ".cpp", ".c")
                 and (CORE / "zarn.hpp").resolve() in includes(p)]
    assert not offenders, (f"zarn.hpp, the codec module's header, is included by {', '.join(offenders)}: an engine "
                           "file includes base.hpp and the engine headers it needs instead")


def test_base_hpp_stands_on_nothing_of_the_engine():
    reached = core_names(reach(CORE / "base.hpp")) & NOT_UNDER_BASE
    assert not reached, (f"base.hpp reaches {', '.join(sorted(reached))}: it must hold only what the modules and "
                         "the engine share, without the module state's engine parts or CPython's private surface")


def test_zarn_hpp_brings_the_module_facing_headers_only():
    reached = reach(CORE / "zarn.hpp")
    outside = {p.name for p in reached if p.parent != CORE.resolve()}
    engine = core_names(reached) - MODULE_FACING
    assert not outside and not engine, (
        f"zarn.hpp reaches {', '.join(sorted(engine | outside))}: a codec module's header brings only "
        f"{', '.join(sorted(MODULE_FACING))}; a module that needs an engine header includes it by name")


def test_plain_modules_include_zarn_hpp_alone():
    zarn = (CORE / "zarn.hpp").resolve()
    for path in sorted(MODULES.glob("*.cpp")):
        core = [p for p in includes(path) if p.parent == CORE.resolve()]
        assert zarn in core, f"{path.name} does not include zarn.hpp"
        if path.name not in ENGINE_USERS:
            others = sorted(p.name for p in core if p != zarn)
            assert not others, (f"{path.name} includes {', '.join(others)} beside zarn.hpp: a plain codec module "
                                "includes zarn.hpp alone (or the module drives the engine and is named in "
                                "ENGINE_USERS here)")
