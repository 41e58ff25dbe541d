"""sources_hash.py: prints a hash of the sources that the wheel is built from, those of the
git work tree that holds the current directory (named from its top): every file that git
tracks or would track (untracked but not ignored), by name and content, but for tests/,
examples/ and bench/ (test_installed.sh copies those afresh for every run), and the
version of the interpreter that runs it. A tracked file deleted in the work tree counts
as such. Outside a git work tree, or without git, it prints nothing and exits with 1.

test_installed.sh keeps its wheel while this hash stays the same.
"""
import hashlib
import os
import subprocess
import sys


def git(*args, cwd=None):
    return subprocess.run(["git", *args], capture_output=True, check=True, cwd=cwd).stdout


try:
    top = git("rev-parse", "--show-toplevel").rstrip(b"\n")
    listed = git("ls-files", "-z", "--cached", "--others", "--exclude-standard", cwd=top)
except (OSError, subprocess.CalledProcessError):
    sys.exit("sources_hash.py: not in a git work tree")
digest = hashlib.sha256(sys.version.encode())
for name in sorted(set(filter(None, listed.split(b"\0")))):
    if name.split(b"/")[0] in (b"tests", b"examples", b"bench"):
        continue  # copied afresh for every run
    digest.update(name + b"\0")
    try:
        with open(os.path.join(top, name), "rb") as f:
            digest.update(f.read())
    except FileNotFoundError:  # tracked, but deleted in the work tree
        digest.update(b"\1")
    digest.update(b"\0")
print(digest.hexdigest())
