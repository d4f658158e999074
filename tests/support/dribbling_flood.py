"""What one unprivileged local process can do to the bridge, for the end-to-end tests: hold many
connections open, each dripping one byte of a request that never ends every 300 ms, and open a new
one at once for each that the server closes."""
import resource
import selectors
import socket
import threading
import time

REQUEST = b"OPTIONS /open HTTP/1.1\r\nX-Padding: "


class DribblingFlood:
    def __init__(self, port, connections=1000, every=0.3):
        self.port, self.connections, self.every = port, connections, every
        self.replaced = 0
        self.refused = 0
        self.holding = threading.Event()
        self._stop = threading.Event()
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        wanted = connections + 256
        if soft < wanted:
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        if not self.holding.wait(60):
            raise AssertionError("the flood could not open its connections")
        return self

    def __exit__(self, *_):
        self._stop.set()
        self._thread.join(10)

    def wait_replaced(self, count, timeout=60):
        """Until the server has closed `count` of them: it is at its cap and sheds connections."""
        deadline = time.monotonic() + timeout
        while self.replaced < count and time.monotonic() < deadline:
            time.sleep(0.01)
        return self.replaced >= count

    def _open_one(self, selector, sent):
        try:
            client = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        except OSError:
            self.refused += 1
            return
        client.setblocking(False)
        selector.register(client, selectors.EVENT_READ)
        sent[client] = 0

    def _run(self):
        selector = selectors.DefaultSelector()
        sent = {}
        for _ in range(self.connections):
            self._open_one(selector, sent)
        self.holding.set()
        next_drip = time.monotonic() + self.every
        while not self._stop.is_set():
            closed = [key.fileobj for key, _ in selector.select(max(0.0, min(0.05, next_drip - time.monotonic())))]
            if time.monotonic() >= next_drip:
                next_drip += self.every
                for client, count in list(sent.items()):
                    byte = REQUEST[count:count + 1] or b"x"
                    try:
                        client.send(byte)
                        sent[client] = count + 1
                    except OSError:
                        closed.append(client)
            for client in set(closed):
                if client in sent:
                    selector.unregister(client)
                    del sent[client]
                    client.close()
                    self.replaced += 1
                    self._open_one(selector, sent)
        for client in sent:
            client.close()
