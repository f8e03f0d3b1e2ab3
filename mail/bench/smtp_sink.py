"""A loopback SMTP server that takes every message and keeps only its size: EHLO, MAIL,
RCPT, DATA (read in large blocks up to the lone dot), RSET, NOOP, QUIT. The size of each
message (without the final dot line) is appended to the log file.

    smtp_sink.py PORT_FILE LOG_FILE    writes the port it listens on to PORT_FILE
"""
import socketserver
import sys

END = b"\r\n.\r\n"


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        sock.sendall(b"220 sink ESMTP\r\n")
        buf = b""
        while True:
            while b"\r\n" not in buf:
                chunk = sock.recv(65536)
                if not chunk:
                    return
                buf += chunk
            line, buf = buf.split(b"\r\n", 1)
            verb = line[:4].upper()
            if verb in (b"EHLO", b"HELO"):
                sock.sendall(b"250-sink\r\n250-8BITMIME\r\n250 SIZE 1000000000\r\n")
            elif verb == b"DATA":
                sock.sendall(b"354 go ahead\r\n")
                size = 0
                data = b"\r\n" + buf  # the terminator may follow an empty message
                buf = b""
                while True:
                    at = data.find(END)
                    if at >= 0:
                        size += at
                        buf = data[at + len(END):]
                        break
                    keep = len(END) - 1
                    size += len(data) - keep
                    data = data[-keep:]
                    chunk = sock.recv(1 << 20)
                    if not chunk:
                        return
                    data += chunk
                with open(sys.argv[2], "a") as log:
                    log.write("%d\n" % (size - 2))
                sock.sendall(b"250 OK\r\n")
            elif verb == b"QUIT":
                sock.sendall(b"221 bye\r\n")
                return
            elif verb in (b"MAIL", b"RCPT", b"RSET", b"NOOP"):
                sock.sendall(b"250 OK\r\n")
            else:
                sock.sendall(b"502 not here\r\n")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


with Server(("127.0.0.1", 0), Handler) as server:
    with open(sys.argv[1], "w") as f:
        f.write("%d\n" % server.server_address[1])
    server.serve_forever()
