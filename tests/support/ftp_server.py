#!/usr/bin/python3
"""A local FTP server for the upload tests.

Prints "PORT <n>" on its first line once it listens on 127.0.0.1, then serves until stdin
closes (the test that started it ends) or it is killed.

  ftp_server.py --root DIR --user U --password P [--readonly] [--tls CERT KEY]
                [--mode normal|close-mid-upload|silent]

mode close-mid-upload drops every connection after the first bytes of a STOR;
mode truncate-upload keeps only the first half of every stored file and reports success;
mode no-size answers SIZE as a command it does not know;
mode silent accepts connections and never answers (no pyftpdlib involved).
"""
import argparse
import os
import socket
import sys
import threading


def serve_silent():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(8)
    print("PORT %d" % s.getsockname()[1], flush=True)
    held = []

    def accept_loop():
        while True:
            conn, _ = s.accept()
            held.append(conn)  # keep it open, say nothing

    threading.Thread(target=accept_loop, daemon=True).start()
    sys.stdin.read()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=False, default=".")
    ap.add_argument("--user", default="ann")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--readonly", action="store_true")
    ap.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    ap.add_argument("--mode", default="normal")
    args = ap.parse_args()

    if args.mode == "silent":
        serve_silent()
        return

    import logging
    logging.basicConfig(level=logging.ERROR)
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import DTPHandler, FTPHandler
    from pyftpdlib.servers import FTPServer

    authorizer = DummyAuthorizer()
    perm = "elr" if args.readonly else "elradfmw"
    authorizer.add_user(args.user, args.password, os.path.abspath(args.root), perm=perm)

    base = FTPHandler
    if args.tls:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    class Handler(base):
        pass

    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = True
    if args.tls:
        Handler.certfile = args.tls[0]
        Handler.keyfile = args.tls[1]
        Handler.tls_control_required = True
        Handler.tls_data_required = True

        from pyftpdlib.handlers import TLS_DTPHandler

        class EarlyHandshakeDTP(TLS_DTPHandler):
            # pyftpdlib 1.5.7 closes a data connection that turns readable before the
            # transfer command arrives; a TLS client that starts its handshake right after
            # connecting (as libcurl does) is readable then. Let the handshake go on.
            def readable(self):
                if getattr(self, "_ssl_accepting", False) or self._ssl_want_read:
                    return True
                return super().readable()

        Handler.dtp_handler = EarlyHandshakeDTP

    if args.mode == "close-mid-upload":
        dtp_base = Handler.dtp_handler

        class DroppingDTP(dtp_base):
            def handle_read(self):
                # Take the first chunk, then go away: the data and the control connection
                # drop before the transfer ends and no reply ever comes.
                try:
                    self.recv(1024)
                except Exception:
                    pass
                os._exit(0)

            handle_read_event = handle_read  # the base class binds its own handle_read here

        Handler.dtp_handler = DroppingDTP

    if args.mode == "truncate-upload":

        def keep_half(self, file):
            with open(file, "r+b") as f:
                f.truncate(os.path.getsize(file) // 2)

        Handler.on_file_received = keep_half

    if args.mode == "no-size":
        Handler.proto_cmds = {k: v for k, v in Handler.proto_cmds.items() if k != "SIZE"}

    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        server.close_all()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    main()
