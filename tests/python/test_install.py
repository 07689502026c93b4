"""The package as users install it: `cmake --install` into a prefix, and pip into a virtual
environment with the system's packages and no network."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import support  # noqa: E402

BUILD = os.environ["TAGSCOPE_BINARY_DIR"]
SAMPLE = os.path.join(support.SAMPLES, "mpegplus", "sv7-xtreme-tagged.mpc")
# Run in an empty folder, with no PYTHONPATH: only the installed package can be found.
CHECK = r"""
import json, os, sys
import tagscope, tagscope.dask
folder = os.path.dirname(tagscope.__file__)
print(json.dumps({"file": tagscope.__file__, "version": tagscope.__version__,
                  "record": tagscope.read(sys.argv[1]),
                  "typed": os.path.isfile(os.path.join(folder, "py.typed")),
                  "dask": callable(tagscope.dask.read_bag)}))
"""


def clean_env():
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    return env


class InstallTest(unittest.TestCase):
    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.folder = self._folder.name

    def tearDown(self):
        self._folder.cleanup()

    def check(self, python, env, root):
        run = subprocess.run([python, "-c", CHECK, SAMPLE], capture_output=True, text=True,
                             env=env, cwd=self.folder)
        self.assertEqual(run.returncode, 0, run.stderr)
        got = json.loads(run.stdout)
        self.assertTrue(os.path.realpath(got["file"]).startswith(os.path.realpath(root)), got["file"])
        self.assertEqual(got["version"], os.environ["TAGSCOPE_VERSION"])
        self.assertEqual(support.differences(got["record"], support.cli_records([SAMPLE])[0]), [])
        self.assertTrue(got["typed"])
        self.assertTrue(got["dask"])
        return got

    def test_cmake_install_puts_the_package_under_the_prefix(self):
        prefix = os.path.join(self.folder, "prefix")
        subprocess.run([os.environ["CMAKE_COMMAND"], "--install", BUILD, "--prefix", prefix,
                        "--component", "python"], check=True, capture_output=True)
        site = os.path.join(prefix, os.environ["TAGSCOPE_PYTHON_INSTALL_DIR"])
        files = sorted(os.listdir(os.path.join(site, "tagscope")))
        for name in ("__init__.py", "__init__.pyi", "dask.py", "py.typed"):
            self.assertIn(name, files)
        self.assertTrue(any(f.startswith("_tagscope") and f.endswith(".so") for f in files), files)
        env = clean_env()
        env["PYTHONPATH"] = site
        self.check(sys.executable, env, site)

    def test_pip_installs_into_a_virtual_environment_without_network(self):
        venv = os.path.join(self.folder, "venv")
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True)
        python = os.path.join(venv, "bin", "python")
        if subprocess.run([python, "-m", "pip", "--version"], capture_output=True).returncode:
            print("skipped: pip is not installed for", sys.executable)
            sys.exit(support.SKIP)
        # pip builds in the folder it is given: a copy keeps the build folder as it is.
        package = shutil.copytree(os.path.join(BUILD, "python", "package"), os.path.join(self.folder, "package"))
        run = subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-build-isolation",
                              "--disable-pip-version-check", "--no-cache-dir", package],
                             capture_output=True, text=True, env=clean_env())
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.check(python, clean_env(), venv)
        shown = subprocess.run([python, "-m", "pip", "show", "tagscope"], capture_output=True, text=True)
        self.assertIn("Version: " + os.environ["TAGSCOPE_VERSION"], shown.stdout)

    def test_the_readmes_commands_install_into_a_virtual_environment(self):
        # As a reader types them, with whatever python3 comes first on PATH (pyenv, conda):
        # HOME is this folder, and build/ in it a copy of the build's package.
        with open(os.path.join(support.SOURCE, "README.md"), encoding="utf-8") as readme:
            blocks = re.findall(r"```sh\n(.*?)```", readme.read(), re.S)
        commands = [block for block in blocks if " -m venv " in block]
        self.assertEqual(len(commands), 1, "the README's block that makes the virtual environment")
        shutil.copytree(os.path.join(BUILD, "python", "package"),
                        os.path.join(self.folder, "build", "python", "package"))
        env = clean_env()
        env["HOME"] = self.folder
        env.pop("VIRTUAL_ENV", None)
        env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
        run = subprocess.run(["/bin/sh", "-e", "-c", commands[0]], capture_output=True, text=True,
                             env=env, cwd=self.folder)
        self.assertEqual(run.returncode, 0, commands[0] + run.stdout + run.stderr)
        venv = re.search(r" -m venv .*?(\S+)\n", commands[0]).group(1).replace("~", self.folder, 1)
        self.check(os.path.join(venv, "bin", "python"), clean_env(), venv)


if __name__ == "__main__":
    support.main()
