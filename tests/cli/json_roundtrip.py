"""tagscope --json read back by Python's json module: one document, paths that give back the
file system's bytes (surrogateescape), numbers as numbers."""
import json
import os
import subprocess
import sys
import tempfile

program, samples = sys.argv[1], sys.argv[2]

with tempfile.TemporaryDirectory() as folder:
    name = os.path.join(os.fsencode(folder), b"caf\xc3\xa9-\xff\xfe.mpc")
    with open(name, "wb") as f:
        f.write(b"MP+\x07\x10\x27\x00\x00\x00\x00\xa0\x40" + bytes(4000))
    env = dict(os.environ, WINDIR=os.path.join(samples, "cdatrack"), LC_ALL="C")
    run = subprocess.run([os.fsencode(program), b"--json", b"-r", os.fsencode(samples), name],
                         capture_output=True, env=env)
    assert run.returncode == 1, run.returncode            # samples/mpegplus/empty.mpc
    document = json.loads(run.stdout.decode("utf-8"))
    assert isinstance(document, list)
    last = document[-1]
    assert os.fsencode(last["path"]) == name, last["path"]
    assert last["mpegplus"]["frame_count"] == 10000
    assert isinstance(last["mpegplus"]["duration"], float)
    for record in document:
        assert os.path.exists(os.fsencode(record["path"])), record["path"]
        if record["read"]:
            for key, section in record.items():
                if isinstance(section, dict) and key not in ("stream", "tags", "tags_from"):
                    # A reader ran and says whether it read its part, or did not run.
                    assert section == {"ran": False} or isinstance(section["read"], bool), section
        else:
            assert record["error"].endswith(record["path"]), record
print("ok:", len(document), "records")
