"""The package under test is the one meant: every module imported comes from it, each from the file that its
dotted name promises, and a module file in another module's place refuses to load; an installed package holds
exactly what its wheel shipped."""

import base64
import hashlib
import importlib
import importlib.machinery
import importlib.metadata
import os
import pathlib
import sys
import types

import pytest

from conftest import PACKAGE, PACKAGE_HOME, run_python

EXTENSION_SUFFIX = importlib.machinery.EXTENSION_SUFFIXES[0]  # the interpreter's own: .cpython-312-<platform>.so


def promised_files(name):
    """The files that the module `name` of the package may come from."""
    base = PACKAGE_HOME.joinpath(*name.split(".")[1:])
    return {base / "__init__.py", base.with_name(base.name + ".py"), base.with_name(base.name + EXTENSION_SUFFIX)}


def test_every_imported_module_is_the_package_under_tests_own():
    # Runs last (conftest), once the tests have imported whatever they use.
    modules = {name: module for name, module in list(sys.modules.items())
               if (name == PACKAGE or name.startswith(PACKAGE + ".")) and isinstance(module, types.ModuleType)}
    wrong = [(name, getattr(module, "__file__", None)) for name, module in modules.items()
             if getattr(module, "__file__", None) is None
             or pathlib.Path(module.__file__).resolve() not in promised_files(name)]
    assert wrong == [], f"modules that are not where {PACKAGE_HOME} promises"
    assert PACKAGE in modules


def test_a_module_file_in_another_modules_place_refuses_to_load(tmp_path):
    # The codec's file standing where its text module belongs: the import fails instead of giving the codec.
    tree = tmp_path / PACKAGE
    (tree / "generated").mkdir(parents=True)
    for init in ("__init__.py", "generated/__init__.py"):
        (tree / init).write_bytes((PACKAGE_HOME / init).read_bytes())
    misplaced = tree / ("zarn_data" + EXTENSION_SUFFIX)
    misplaced.write_bytes((PACKAGE_HOME / "generated" / ("zarn_data" + EXTENSION_SUFFIX)).read_bytes())
    res = run_python(f"import {PACKAGE}.zarn_data", cwd=tmp_path)
    assert res.returncode == 1
    assert res.stderr.strip().splitlines()[-1] == (
        f"ImportError: {PACKAGE}.zarn_data: the file '{misplaced}' holds the module {PACKAGE}.generated.zarn_data,"
        " built for another place")


def installed_files():
    """The package's files as the distribution installed at the package under test lists them; None when the
    package under test is not an installed distribution."""
    try:
        dist = importlib.metadata.distribution(PACKAGE)
    except importlib.metadata.PackageNotFoundError:
        return None
    if pathlib.Path(dist.locate_file(PACKAGE + "/__init__.py")).resolve() != PACKAGE_HOME / "__init__.py":
        return None
    return [f for f in dist.files if f.parts[0] == PACKAGE and f.suffix in (".py", ".so")]


def test_the_installed_package_holds_what_its_wheel_shipped():
    files = installed_files()
    if files is None:
        assert not os.environ.get("ZARN_TEST_INSTALLED"), f"no installed distribution at {PACKAGE_HOME}"
        pytest.skip("the package under test is not an installed distribution")
    listed = {}
    for f in files:
        path = pathlib.Path(f.locate()).resolve()
        digest = base64.urlsafe_b64encode(hashlib.new(f.hash.mode, path.read_bytes()).digest()).rstrip(b"=")
        assert digest.decode() == f.hash.value, f
        listed[path] = f.hash.value
    assert {p.resolve() for p in PACKAGE_HOME.rglob("*") if p.suffix in (".py", ".so")} == set(listed)
    modules = {p: digest for p, digest in listed.items() if p.name.endswith(EXTENSION_SUFFIX)}
    assert len(modules) >= 30
    assert len(set(modules.values())) == len(modules), "two module files with the same content"
    for path in modules:
        parts = path.relative_to(PACKAGE_HOME.parent).parts
        name = ".".join(parts[:-1] + (parts[-1].removesuffix(EXTENSION_SUFFIX),))
        assert pathlib.Path(importlib.import_module(name).__file__).resolve() == path
