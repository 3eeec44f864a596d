"""Makes an ipk for the collection's tests: a control file that says the package, version and
architecture, and a payload of random bytes, in either layout that opkg reads (a gzip'd tar, or an
ar archive), each holding debian-binary, data.tar.gz and control.tar.gz.

Usage: ipk_fixture.py PATH PACKAGE VERSION ARCH [tar|ar] [PAYLOAD_BYTES]
"""

import io
import os
import sys
import tarfile


def _tar_gz(members):
    """A gzip'd tar of members, (name, bytes) pairs, in order."""
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz", format=tarfile.GNU_FORMAT) as tar:
        for name, content in members:
            info = tarfile.TarInfo(name)
            info.size, info.mode = len(content), 0o644
            tar.addfile(info, io.BytesIO(content))
    return data.getvalue()


def make_ipk(path, package, version, arch, layout="tar", payload=4096):
    """Writes the ipk at path."""
    control = _tar_gz([("./control", ("Package: %s\nVersion: %s\nArchitecture: %s\nDescription: a test\n"
                                      % (package, version, arch)).encode())])
    data = _tar_gz([("./usr/share/%s/payload" % package, os.urandom(payload))])
    members = [("debian-binary", b"2.0\n"), ("data.tar.gz", data), ("control.tar.gz", control)]
    if layout == "tar":
        content = _tar_gz([("./" + name, body) for name, body in members])
    else:
        content = b"!<arch>\n"
        for name, body in members:
            content += ("%-16s%-12d%-6d%-6d%-8s%-10d`\n" % (name + "/", 0, 0, 0, "100644", len(body))).encode()
            content += body + (b"\n" if len(body) % 2 else b"")
    with open(path, "wb") as out:
        out.write(content)


if __name__ == "__main__":
    make_ipk(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], *(sys.argv[5:6] or ["tar"]),
             *([int(sys.argv[6])] if len(sys.argv) > 6 else []))
