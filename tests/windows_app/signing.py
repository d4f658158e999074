"""A code-signing world of the test's own: a self-made CA with a code-signing certificate valid for
one day and a time-stamp authority, a foreign CA that trusts neither, and an RFC 3161 time-stamp
server on the loopback interface (openssl ts -reply behind a small HTTP server). Every key and
certificate is made fresh by openssl in the test's folder."""
import datetime
import http.server
import os
import subprocess
import threading

PASSWORD = "Prüf-Passwort mit Leerzeichen"  # reaches osslsigncode only through ZELK_SIGN_PASSWORD
LEAF_DAYS = 1

CODE_SIGNING_EXTENSIONS = ("basicConstraints=critical,CA:false\nkeyUsage=critical,digitalSignature\n"
                           "extendedKeyUsage=codeSigning\n")
TSA_EXTENSIONS = ("basicConstraints=critical,CA:false\nkeyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=critical,timeStamping\n")

TSA_CONFIG = """[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
dir = {folder}
serial = $dir/tsa-serial
crypto_device = builtin
signer_cert = $dir/tsa.pem
certs = $dir/ca.pem
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def openssl(*arguments, cwd):
    result = subprocess.run(["openssl", *arguments], cwd=cwd, capture_output=True, text=True,
                            env={**os.environ, "ZELK_TEST_PASSWORD": PASSWORD})
    if result.returncode != 0:
        raise RuntimeError(f"openssl {' '.join(arguments)}: {result.stderr}")
    return result.stdout


class Pki:
    """ca.pem signs codesign.pem (also in codesign.p12 with PASSWORD, with the CA in its chain) and
    tsa.pem; foreign-ca.pem is a CA of the same kind that signed none of them."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self._ca("ca", "/CN=ZelkVoice Test CA")
        self._ca("foreign-ca", "/CN=Someone Else's CA")
        self._leaf("codesign", "/CN=ZelkVoice Test Publisher", CODE_SIGNING_EXTENSIONS, LEAF_DAYS)
        self._leaf("tsa", "/CN=ZelkVoice Test Time Stamps", TSA_EXTENSIONS, 3650)
        openssl("pkcs12", "-export", "-in", "codesign.pem", "-inkey", "codesign.key", "-certfile", "ca.pem",
                "-passout", "env:ZELK_TEST_PASSWORD", "-out", "codesign.p12", cwd=folder)
        with open(self.path("tsa-serial"), "w") as serial:
            serial.write("01\n")
        with open(self.path("tsa.cnf"), "w") as config:
            config.write(TSA_CONFIG.format(folder=folder))

    def path(self, name):
        return os.path.join(self.folder, name)

    def _extensions(self, name, text):
        with open(self.path(name + ".ext"), "w") as extensions:
            extensions.write(text)
        return name + ".ext"

    def _ca(self, name, subject):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".pem",
                "-days", "3650", "-subj", subject, "-addext", "basicConstraints=critical,CA:true",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=self.folder)

    def _leaf(self, name, subject, extensions, days):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
                "-subj", subject, cwd=self.folder)
        openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-days", str(days), "-sha256", "-extfile", self._extensions(name, extensions),
                "-out", name + ".pem", cwd=self.folder)

    def not_after(self, name):
        """The end of a certificate's validity, in seconds since 1970."""
        text = openssl("x509", "-in", name + ".pem", "-noout", "-enddate", "-dateopt", "iso_8601", cwd=self.folder)
        end = datetime.datetime.strptime(text.strip().split("=", 1)[1], "%Y-%m-%d %H:%M:%SZ")
        return int(end.replace(tzinfo=datetime.timezone.utc).timestamp())


class TimestampServer:
    """Answers RFC 3161 time-stamp requests posted to http://127.0.0.1:PORT/ with openssl ts -reply,
    one at a time; counts the stamps it gave."""

    def __init__(self, pki, port):
        self.pki = pki
        self.stamps = 0
        self.url = f"http://127.0.0.1:{port}/"
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                reply = server.reply(query)
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *arguments):
                pass

        self.http = http.server.HTTPServer(("127.0.0.1", port), Handler)
        threading.Thread(target=self.http.serve_forever, daemon=True).start()

    def reply(self, query):
        query_file, reply_file = self.pki.path("query.tsq"), self.pki.path("reply.tsr")
        with open(query_file, "wb") as out:
            out.write(query)
        result = subprocess.run(["openssl", "ts", "-reply", "-config", self.pki.path("tsa.cnf"), "-queryfile",
                                 query_file, "-out", reply_file], capture_output=True)
        if result.returncode != 0:
            return b""
        self.stamps += 1
        with open(reply_file, "rb") as source:
            return source.read()

    def close(self):
        self.http.shutdown()
