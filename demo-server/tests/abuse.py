#!/usr/bin/env python3
"""Attacks a freshly started demo server the way a hostile client would, and prints figures.

Loopback only, every loop bounded, stops by itself (about a minute). Starts the given binary
on the given ports with a throwaway data directory, so two builds can be compared:

    python3 demo-server/tests/abuse.py --binary build/default/bin/veltrane-demo-server \
        --port 55000 --data /tmp/i14-demo

Figures: bytes a server took of a body it cannot bound and its peak resident memory; the
same for chunked bodies on the file port and for a flood of header lines; how long a probe
waits while 64 slow peers hold connections; how many wrong passwords are evaluated; whether
another department's data, a forged log line, a fake JPEG or leftovers of killed uploads
get through.
"""
import argparse, http.client, json, os, random, re, select, shutil, signal, socket, ssl, subprocess, sys, threading, time
import urllib.parse

TINY_JPEG = bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123251d283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffc0000b080010001001011100ffc4001f0000010501010101010100000000000000000102030405060708090a0bffc400b5100002010303020403050504040000017d01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffda0008010100003f00bd67174adcb38ba567d9c5d2ad6aba8a68ba3cf78db4ba8db129fe273d063233ea71ce01afffd9")
MIB = 1024 * 1024


def padded_jpeg(size):
    """The tiny JPEG grown to `size` bytes with comment segments (still a valid JPEG)."""
    pad = bytearray()
    while len(TINY_JPEG) + len(pad) < size:
        body = min(65533, max(1, size - len(TINY_JPEG) - len(pad) - 4))
        pad += b"\xff\xfe" + (body + 2).to_bytes(2, "big") + b"p" * body
    return TINY_JPEG[:2] + bytes(pad) + TINY_JPEG[2:]


class Server:
    def __init__(self, binary, data, port, fresh=True):
        if fresh and os.path.isdir(data):
            shutil.rmtree(data)
        os.makedirs(data, exist_ok=True)
        self.data, self.port, self.file_port = data, port, port + 1
        state = os.path.join(data, "server.json")
        if os.path.exists(state):
            os.remove(state)
        self.log_path = os.path.join(data, "..", os.path.basename(data) + ".log")
        self.log = open(self.log_path, "wb" if fresh else "ab")
        self.proc = subprocess.Popen([binary, "--data", data, "--port", str(port), "--file-port", str(port + 1),
                                      "--pbkdf2-iterations", "1000"], stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + 30
        while not os.path.exists(state):
            if time.time() > deadline or self.proc.poll() is not None:
                raise SystemExit("server did not start; see " + self.log_path)
            time.sleep(0.02)
        self.ca = os.path.join(data, "tls", "ca.pem")
        self.tls = ssl.create_default_context(cafile=self.ca)

    def rss_mb(self):
        try:
            with open(f"/proc/{self.proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) / 1024
        except OSError:
            pass
        return 0.0

    def alive(self):
        return self.proc.poll() is None

    def stop(self, hard=False):
        if self.log.closed:
            return
        if self.alive():
            self.proc.send_signal(signal.SIGKILL if hard else signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()

    def connect(self, tls=True, timeout=10, handshake=True):
        sock = socket.create_connection(("127.0.0.1", self.port if tls else self.file_port), timeout=timeout)
        if tls and handshake:
            sock = self.tls.wrap_socket(sock, server_hostname="localhost")
        return sock

    def post(self, path, form, timeout=10):
        conn = http.client.HTTPSConnection("localhost", self.port, context=self.tls, timeout=timeout)
        body = urllib.parse.urlencode(form)
        conn.request("POST", "/VeltraneServer" + path, body, {"Content-Type": "application/x-www-form-urlencoded"})
        reply = conn.getresponse()
        data = reply.read()
        conn.close()
        try:
            return json.loads(data)
        except ValueError:
            return {"status": reply.status}

    def post_json(self, path, body, timeout=10):
        conn = http.client.HTTPSConnection("localhost", self.port, context=self.tls, timeout=timeout)
        conn.request("POST", "/VeltraneServer" + path, json.dumps(body), {"Content-Type": "application/json"})
        data = conn.getresponse().read()
        conn.close()
        return json.loads(data)

    def upload(self, content, timeout=60):
        boundary = "b0undary"
        body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"image.png\"\r\n"
                f"Content-Type: image/*\r\n\r\n").encode() + content + f"\r\n--{boundary}--\r\n".encode()
        conn = http.client.HTTPSConnection("localhost", self.port, context=self.tls, timeout=timeout)
        conn.request("POST", "/scfastdfs/fastdfs/upload/file/sample", body,
                     {"Content-Type": "multipart/form-data; boundary=" + boundary})
        data = conn.getresponse().read()
        conn.close()
        return json.loads(data)


class PeakRss:
    """Samples the server's resident memory while a block runs."""

    def __init__(self, server):
        self.server, self.peak, self.running = server, 0.0, True

    def __enter__(self):
        self.before = self.server.rss_mb()
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()
        return self

    def sample(self):
        while self.running:
            self.peak = max(self.peak, self.server.rss_mb())
            time.sleep(0.01)

    def __exit__(self, *exc):
        self.running = False
        self.thread.join()
        time.sleep(1.0)
        self.after = self.server.rss_mb()
        return False


def status_of(sock):
    sock.settimeout(5)
    try:
        head = EARLY.pop(sock) if sock in EARLY else sock.recv(256)
    except (OSError, ssl.SSLError):
        return "no answer"
    m = re.match(rb"HTTP/1\.[01] (\d{3})", head)
    return m.group(1).decode() if m else "closed"


EARLY = {}  # what a server answered while the body was still going out, by socket


def answered(sock):
    """True once the server has replied (or closed): then sending more is pointless."""
    if not select.select([sock], [], [], 0)[0] and not (isinstance(sock, ssl.SSLSocket) and sock.pending()):
        return False
    sock.setblocking(False)
    try:
        EARLY[sock] = sock.recv(256)  # b"" when closed
        return True
    except (ssl.SSLWantReadError, BlockingIOError):
        return False  # TLS housekeeping (session tickets), no answer yet
    except OSError:
        EARLY[sock] = b""
        return True
    finally:
        sock.settimeout(10)


def stream_body(server, tls, head, chunk, limit, seconds):
    """Sends `head`, then `chunk` again and again until `limit` bytes, `seconds`, or refusal."""
    sent = 0
    with PeakRss(server) as rss:
        sock = server.connect(tls)
        status = "?"
        try:
            sock.sendall(head)
            end = time.time() + seconds
            while sent < limit and time.time() < end and not answered(sock):
                sock.sendall(chunk)
                sent += len(chunk)
        except (OSError, ssl.SSLError):
            pass
        status = status_of(sock)
        sock.close()
    return sent, status, rss


def figure(name, text):
    print(f"{name:<34} {text}", flush=True)


RUNNING = []


def run(args):
    server = Server(args.binary, args.data, args.port)
    RUNNING.append(server)
    peaks = []
    figure("start", f"RSS {server.rss_mb():.0f} MB")

    # 1. A body without a length on the service port.
    head = b"POST /VeltraneServer/notes/MobileLogin HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"
    sent, status, rss = stream_body(server, True, head, b"a" * MIB, 256 * MIB, 5)
    peaks.append(rss.peak)
    figure("no length (service)", f"status {status}, sent before the answer {sent / MIB:.0f} MiB, RSS {rss.before:.0f} -> peak {rss.peak:.0f} -> {rss.after:.0f} MB")
    # ... and on the file port.
    head = b"POST /files/x HTTP/1.1\r\nHost: localhost\r\n\r\n"
    sent, status, rss = stream_body(server, False, head, b"a" * MIB, 256 * MIB, 5)
    peaks.append(rss.peak)
    figure("no length (file port)", f"status {status}, sent before the answer {sent / MIB:.0f} MiB, RSS peak {rss.peak:.0f} MB")

    # 2. Chunked on the file port, and a flood of header lines on both ports.
    head = b"POST /files/x HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"
    sent, status, rss = stream_body(server, False, head, b"100000\r\n" + b"a" * MIB + b"\r\n", 512 * MIB, 5)
    peaks.append(rss.peak)
    figure("chunked (file port)", f"status {status}, sent before the answer {sent / MIB:.0f} MiB, RSS peak {rss.peak:.0f} -> {rss.after:.0f} MB")
    flood = b"".join(b"X-Filler-%d: 1\r\n" % i for i in range(100000))
    for tls, name in ((True, "service"), (False, "file port")):
        request = (b"GET /files/x HTTP/1.1\r\nHost: localhost\r\n" if not tls else
                   b"POST /VeltraneServer/notes/QueryVersion2 HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n")
        sent, status, rss = stream_body(server, tls, request, flood + b"\r\n", len(flood) + 2, 10)
        peaks.append(rss.peak)
        figure(f"100000 header lines ({name})", f"status {status}, RSS {rss.before:.0f} -> peak {rss.peak:.0f} -> {rss.after:.0f} MB")

    # 3. Slow peers: 64 connections that never finish, then probes, against probes with none.
    idle = []
    with PeakRss(server):  # the same sampling as below, so the two are measured alike
        for _ in range(5):
            t = time.time()
            server.post("/notes/QueryVersion2", {"edition": "ios"}, timeout=10)
            idle.append(time.time() - t)
            time.sleep(0.2)
    slow, dripping, refused, stop = [], [], 0, threading.Event()
    for i in range(16):
        slow.append(server.connect(True, handshake=False))                    # TLS handshake never starts
        s = server.connect(True, handshake=False)
        s.sendall(b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03")            # ... or stops halfway
        slow.append(s)
        for tls in (True, False):                                              # a header line every 2 s
            try:
                dripping.append(server.connect(tls, timeout=3))
            except (OSError, ssl.SSLError):
                refused += 1  # no worker left even to finish the handshake
    slow += dripping
    for s in dripping:
        try:
            s.sendall(b"POST /VeltraneServer/notes/QueryVersion2 HTTP/1.1\r\nHost: localhost\r\n")
        except (OSError, ssl.SSLError):
            pass

    def drip():
        n = 0
        while not stop.wait(2):
            n += 1
            for s in dripping:
                try:
                    s.sendall(b"X-Drip-%d: 1\r\n" % n)
                except (OSError, ssl.SSLError):
                    pass
    threading.Thread(target=drip, daemon=True).start()
    time.sleep(0.5)
    latencies = []
    with PeakRss(server) as rss:
        for _ in range(5):
            t = time.time()
            try:
                ok = server.post("/notes/QueryVersion2", {"edition": "ios"}, timeout=10).get("code") == 1
            except (OSError, ssl.SSLError, ValueError):
                ok = False
            latencies.append(time.time() - t if ok else float("inf"))
            time.sleep(0.2)
    stop.set()
    for s in slow:
        s.close()
    peaks.append(rss.peak)
    worst = max(latencies)
    answered_probes = sum(1 for t in latencies if t != float("inf"))
    figure("probe with 64 slow peers", (f"{answered_probes} of 5 probes answered within 10 s" if worst == float("inf") else
                                        f"worst of 5 probes {worst * 1000:.0f} ms, median {sorted(latencies)[2] * 1000:.0f} ms"
                                        f" ({sorted(latencies)[2] / sorted(idle)[2]:.1f} x the median without them,"
                                        f" {sorted(idle)[2] * 1000:.0f} ms)")
           + (f" ({refused} slow peers could not even finish a handshake)" if refused else ""))

    # 5. Departments (before the guessing, which locks an account).
    mine = server.post("/notes/NotesLogin", {"mobile": "liming", "password": "demo1234"})["userinfo"]["token"]
    mill = server.post("/notes/NotesLogin", {"mobile": "wangfang", "password": "demo1234"})["userinfo"]["token"]
    loc = {"db": "APDB13/vezira/SafetyCheck.nsf", "server": "s"}
    checks = server.post_json("/notes/notestodayqzDeptCheck", dict(loc, db_vw="vw-ByTodayCheckByQzdeptForApp", key="XK-B01",
                                                                  qzDept="选矿厂/破碎车间", token=mill))["checkitems"]
    frmno = checks[0]["frmno"]
    other_list = server.post_json("/notes/notestodayqzDeptKs", dict(loc, db_vw="vw-ProjectByQzdept", qzDept="选矿厂/破碎车间", token=mine))
    other_records = server.post_json("/notes/notestodayqzDeptCheck", dict(loc, db_vw="vw-ByTodayCheckByQzdeptForApp", key="XK-B01",
                                                                         qzDept="选矿厂/破碎车间", token=mine))
    other_check = server.post_json("/notes/notestodayCheckNo", dict(loc, db_vw="vw-ByTodayCheckByNo", frmno=frmno, token=mine))
    figure("another department (liming)", f"list {len(other_list.get('checkitems', []))} items, records "
           f"{len(other_records.get('checkitems', []))}, check number {frmno}: "
           f"{'read' if other_check.get('code') == 1 else 'refused (' + other_check.get('msg', '') + ')'}")

    # 4. Guessing: 300 wrong passwords, then the right one.
    evaluated = locked = 0
    for i in range(300):
        reply = server.post("/notes/NotesLogin", {"mobile": "wangfang", "password": f"guess{i}"})
        if reply.get("msg") == "用户名或密码错误":
            evaluated += 1
        else:
            locked += 1
    right = server.post("/notes/NotesLogin", {"mobile": "wangfang", "password": "demo1234"})
    figure("300 wrong passwords", f"{evaluated} evaluated, {locked} refused unevaluated; then the right one: "
           f"{'accepted' if right.get('code') == 1 else 'refused (' + right.get('msg', '') + ')'}")
    probes = [server.post("/notes/verifyRegistReCode", {"mobile": f"139{i:08d}"}) for i in range(50)]
    told = sum(1 for p in probes if p.get("msg") == "该手机号未绑定账号")
    figure("50 unbound-number probes", f"{told} answered 'not bound', {50 - told} held back")

    # 6. Log injection.
    for path in ("/files/x%0ASMS%20to%2013999999999:%20code%20424242", "/files/a%00b"):
        conn = http.client.HTTPConnection("127.0.0.1", server.file_port, timeout=10)
        conn.request("GET", path)
        conn.getresponse().read()
        conn.close()
    time.sleep(0.2)
    log = open(server.log_path, "rb").read()
    forged = len(re.findall(rb"(?m)^SMS to 13999999999: code 424242", log))
    nuls = log.count(b"\0")
    figure("log injection", f"forged SMS lines {forged}, NUL bytes {nuls}")

    # 8. Content type.
    fake = server.upload(b"\xff\xd8\xff\xe0" + b"<script>alert(1)</script>" * 40)
    real = server.upload(TINY_JPEG)
    conn = http.client.HTTPConnection("127.0.0.1", server.file_port, timeout=10)
    conn.request("GET", "/files/" + real["httpUrl"].split("/files/")[1])
    reply = conn.getresponse()
    reply.read()
    figure("fake JPEG upload", f"{'stored' if fake.get('success') else 'refused'}; a stored photo's nosniff header: "
           f"{reply.getheader('X-Content-Type-Options') or 'none'}")
    figure("server alive after the above", f"{server.alive()}, RSS {server.rss_mb():.0f} MB; peak over the abusive cases "
           f"{max(peaks):.0f} MB")
    server.stop()

    # 7. Killed mid-upload, 15 times.
    big = padded_jpeg(15 * MIB)
    left_by_kill = 0
    for round in range(15):
        server = Server(args.binary, args.data, args.port, fresh=False)
        RUNNING.append(server)
        killed = threading.Event()

        def keep_uploading(target=server):
            while not killed.is_set():
                _ignore(target.upload, big)
        threads = [threading.Thread(target=keep_uploading) for _ in range(3)]
        for t in threads:
            t.start()
        time.sleep(random.uniform(0.5, 1.5))
        server.stop(hard=True)
        killed.set()
        for t in threads:
            t.join()
        left_by_kill += count_temp(args.data, "files-incoming")[0]
    in_store = count_temp(args.data, "files")
    server = Server(args.binary, args.data, args.port, fresh=False)
    RUNNING.append(server)
    after = count_temp(args.data, "files"), count_temp(args.data, "files-incoming")
    server.stop()
    figure("15 kills mid-upload", f"half-written files: {in_store[0]} in the store ({in_store[1] / MIB:.0f} MiB) after the "
           f"last kill, {after[0][0]} after the next start; {left_by_kill} left outside the store by the kills, "
           f"{after[1][0]} of them still there")


def _ignore(fn, *a):
    try:
        fn(*a)
    except Exception:
        pass


def count_temp(data, sub):
    """Temporary files (".NAME.tmp-XXXX") in a directory of the data directory, and their size."""
    count = size = 0
    d = os.path.join(data, sub)
    for name in os.listdir(d) if os.path.isdir(d) else []:
        if ".tmp-" in name:
            count += 1
            size += os.path.getsize(os.path.join(d, name))
    return count, size


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--port", type=int, default=55000, help="service port; the file port is the next one")
    parser.add_argument("--data", default="/tmp/demo-abuse", help="throwaway data directory (emptied first)")
    try:
        run(parser.parse_args())
    finally:
        for started in RUNNING:
            started.stop(hard=True)
