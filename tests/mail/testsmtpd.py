#!/usr/bin/python3
"""SMTP server for the mail tests, on a loopback port chosen by the system.

  testsmtpd.py certs DIR          make the test certificates in DIR (kept when present)
  testsmtpd.py parse FILE         print what the email package reads from a message file
  testsmtpd.py serve DIR EVENTS [switches]
                                  serve until terminated; print "PORT n" when listening

Every connection opened and closed, every command the server receives, every AUTH
outcome and every delivered message (parsed with the email package) is appended to
EVENTS as one JSON object a line; each names its connection by number ("conn").
"""

import argparse
import asyncio
import base64
import email
import email.policy
import hashlib
import hmac
import json
import logging
import os
import secrets
import ssl
import subprocess
import sys
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# Certificates: a trusted test CA with a server certificate for 127.0.0.1, one for a
# host name that is not ours, and one from a CA the client does not know.
SERVER_CERTS = {
    "good": ("ca", "subjectAltName=IP:127.0.0.1,DNS:localhost"),
    "wronghost": ("ca", "subjectAltName=DNS:other.invalid"),
    "unknownca": ("rogue", "subjectAltName=IP:127.0.0.1,DNS:localhost"),
}


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_certs(folder):
    os.makedirs(folder, exist_ok=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    for ca in ("ca", "rogue"):
        if not os.path.exists(os.path.join(folder, ca + ".pem")):
            openssl("req", "-x509", *ec, "-keyout", ca + ".key", "-out", ca + ".pem",
                    "-days", "2", "-subj", "/CN=Rumbla test " + ca,
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    for name, (ca, san) in SERVER_CERTS.items():
        if os.path.exists(os.path.join(folder, name + ".pem")):
            continue
        ext = os.path.join(folder, name + ".ext")
        with open(ext, "w") as f:
            f.write(san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        openssl("req", *ec, "-keyout", name + ".key", "-out", name + ".csr",
                "-subj", "/CN=" + name, cwd=folder)
        openssl("x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile", ext, cwd=folder)


class Events:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")

    def add(self, **event):
        self.file.write(json.dumps(event, ensure_ascii=False) + "\n")
        self.file.flush()


def uses_tls(server):
    return server.transport is not None and server.transport.get_extra_info("ssl_object") is not None


def message_fields(content):
    """What the email package reads from a message, for the tests to compare."""
    msg = email.message_from_bytes(content, policy=email.policy.default)
    sender = msg["from"].addresses[0]
    return {
        "from_name": sender.display_name,
        "from_addr": sender.addr_spec,
        "to": [[a.display_name, a.addr_spec] for a in msg["to"].addresses],
        "reply_to": str(msg["reply-to"]),
        "subject": str(msg["subject"]),
        "date": str(msg["date"]),
        "message_id": str(msg["message-id"]),
        "x_mailer": str(msg["x-mailer"]),
        "mime_version": str(msg["mime-version"]),
        "content_type": msg.get_content_type(),
        "charset": msg.get_content_charset(),
        "cte": str(msg["content-transfer-encoding"]),
        "body": msg.get_content(),
        "raw": content.decode("latin-1"),
    }


def parsed_message(envelope, session, server):
    login = getattr(session.auth_data, "login", None)
    return dict(message_fields(envelope.content),
                mail_from=envelope.mail_from,
                mail_options=envelope.mail_options,
                rcpt_tos=envelope.rcpt_tos,
                tls=uses_tls(server),
                login=login.decode() if isinstance(login, bytes) else login)


DEFAULT_PASSWORD = b"s3cret-Pass"


class Handler:
    def __init__(self, options, events):
        self.options = options
        self.events = events

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        kept = list(responses)
        if self.options.no_8bitmime:
            kept = [r for r in kept if r[4:] != "8BITMIME"]
        if self.options.oauth_token_file is None:  # OAuth logins only where a test asks for them
            kept = [" ".join(w for w in r.split(" ") if w not in ("XOAUTH2", "OAUTHBEARER")) if "AUTH" in r else r
                    for r in kept]
        if self.options.announce is not None:
            kept = [r for r in kept if not r[4:].startswith("AUTH")]
            if self.options.announce:
                kept.insert(-1, "250-AUTH " + self.options.announce)
        if self.options.pipelining:
            kept.insert(-1, "250-PIPELINING")
        # The last line of a reply carries a blank after its code, the others a hyphen.
        return [r[:3] + "-" + r[4:] for r in kept[:-1]] + [kept[-1][:3] + " " + kept[-1][4:]]

    def password(self):
        # Read at each login, so that a test can change it while the server runs.
        if self.options.password_file is None:
            return DEFAULT_PASSWORD
        with open(self.options.password_file, "rb") as f:
            return f.read().strip()

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        accepted = (mechanism not in self.options.refuse and "ALL" not in self.options.refuse
                    and auth_data.login == self.options.user.encode()
                    and auth_data.password == self.password())
        self.events.add(auth=mechanism, accepted=accepted)
        return AuthResult(success=accepted, auth_data=auth_data, handled=False,
                          message=None if accepted else "535 5.7.8 %s refused" % mechanism)

    def oauth_token(self):
        with open(self.options.oauth_token_file, "rb") as f:
            return f.read().strip()

    async def oauth(self, server, args, mechanism, error, answer):
        """An OAuth login: the token in the initial response; a wrong one gets the error
        challenge, whose answer is checked, then 535."""
        fields = base64.b64decode(args[1]).split(b"\x01") if len(args) > 1 else []
        user = next((f[5:] for f in fields if f.startswith(b"user=")), None)
        if fields and fields[0].startswith(b"n,a="):
            user = fields[0][4:].rstrip(b",")
        token = next((f[12:] for f in fields if f.startswith(b"auth=Bearer ")), b"")
        accepted = user == self.options.user.encode() and hmac.compare_digest(token, self.oauth_token())
        event = dict(auth=mechanism, accepted=accepted, token_size=len(token))
        if not accepted:
            reply = await server.challenge_auth(base64.b64encode(json.dumps(error).encode()).decode(),
                                                encode_to_b64=False)
            event["answer"] = reply.decode("latin-1") if isinstance(reply, bytes) else None
            event["answer_ok"] = reply == answer
        self.events.add(**event)
        return AuthResult(success=accepted, handled=False,
                          message=None if accepted else "535 5.7.8 %s token refused" % mechanism)

    async def auth_XOAUTH2(self, server, args):
        return await self.oauth(server, args, "XOAUTH2",
                                {"status": "401", "schemes": "bearer", "scope": "https://mail.google.com/"}, b"")

    async def auth_OAUTHBEARER(self, server, args):
        return await self.oauth(server, args, "OAUTHBEARER", {"status": "invalid_token", "scope": "smtp"}, b"\x01")

    async def auth_CRAM__MD5(self, server, args):
        challenge = "<%s@rumbla.test>" % secrets.token_hex(8)
        response = await server.challenge_auth(challenge)
        if not isinstance(response, bytes):
            return AuthResult(success=False, handled=True)
        user, _, digest = response.decode().rpartition(" ")
        expected = hmac.new(self.password(), challenge.encode(), hashlib.md5).hexdigest()
        data = LoginPassword(user.encode(), self.password()
                             if hmac.compare_digest(digest, expected) else b"")
        return self.authenticate(server, server.session, server.envelope, "CRAM-MD5", data)

    async def handle_DATA(self, server, session, envelope):
        # t: the moment of the 250 reply, on the clock that every process of the machine shares
        if self.options.refuse_message:
            return "554 5.6.0 Message refused"
        self.events.add(message=dict(parsed_message(envelope, session, server), conn=server.conn,
                                     t=time.monotonic()))
        if server.dropped("DOT"):
            return "250 2.0.0 never heard"  # the connection is closed before this goes out
        server.accepted += 1
        if self.options.late_refusal:
            asyncio.get_running_loop().call_later(0.3, server.write_unasked, "554 5.6.0 Late refusal")
        return "250 2.0.0 Queued"


class TestSMTP(SMTP):
    connections = 0
    drops = 0  # connections closed for --drop-on so far

    def __init__(self, handler, options, events, **kwargs):
        super().__init__(handler, authenticator=handler.authenticate, **kwargs)
        self.options = options
        self.events = events
        self.inject_after_220 = False
        self.stray_after = options.stray_after
        self.accepted = 0
        self.greeted = False
        TestSMTP.connections += 1
        self.conn = TestSMTP.connections
        if options.oauth_token_file:
            self.command_size_limits["AUTH"] = 12288  # room for a token in the initial response (RFC 4954)

    def connection_made(self, transport):
        if self.transport is None:  # not the second call after STARTTLS
            self.events.add(connect=self.conn)
        super().connection_made(transport)

    def connection_lost(self, exc):
        self.events.add(closed=self.conn)
        super().connection_lost(exc)

    def record(self, command, arg=""):
        self.events.add(cmd=command, arg=arg, tls=uses_tls(self), conn=self.conn)

    async def dead_after_mail(self):
        """A session kept past an accepted mail that has died: True when it must not answer."""
        if self.accepted == 0 or not self.options.after_mail:
            return False
        if self.options.after_mail == "drop":
            self.transport.close()
        else:
            await asyncio.Event().wait()  # silent for good
        return True

    def dropped(self, command):
        """Closes the connection without a reply the first times --drop-on names command."""
        name, times = self.options.drop_on or ("", 0)
        if name != command or TestSMTP.drops >= int(times):
            return False
        TestSMTP.drops += 1
        self.transport.close()
        return True

    async def push(self, status):
        if not self.greeted:
            self.greeted = True
            if self.conn <= self.options.busy:
                await super().push("421 4.3.2 Service busy, try later")
                self.transport.close()
                return
        if self.options.delay:
            await asyncio.sleep(self.options.delay)
        if self.inject_after_220 and status.startswith("220"):
            self.inject_after_220 = False
            status += "\r\n250 injected before TLS"
        if self.stray_after and status.startswith(self.stray_after[0]):
            status += "\r\n" + self.stray_after[1]  # in the same write: already there when the client reads
            self.stray_after = None
        await super().push(status)

    def write_unasked(self, status):
        if self.transport is not None and not self.transport.is_closing():
            self.transport.write(status.encode() + b"\r\n")

    async def smtp_EHLO(self, arg):
        self.record("EHLO", arg)
        if self.options.refuse_ehlo:
            await self.push("502 5.5.1 EHLO not accepted")
        else:
            await super().smtp_EHLO(arg)

    async def smtp_HELO(self, arg):
        self.record("HELO", arg)
        await super().smtp_HELO(arg)

    async def smtp_STARTTLS(self, arg):
        self.record("STARTTLS")
        self.inject_after_220 = self.options.inject
        await super().smtp_STARTTLS(arg)

    async def scripted(self, command):
        """Answers command with the reply --reply gives for it; False when it gives none."""
        for name, reply in self.options.reply:
            if name == command:
                await self.push(reply)
                return True
        return False

    async def smtp_AUTH(self, arg):
        self.record("AUTH", arg.split(" ")[0])
        if not await self.scripted("AUTH"):
            await super().smtp_AUTH(arg)

    async def smtp_MAIL(self, arg):
        self.record("MAIL", arg)
        if not await self.dead_after_mail() and not self.dropped("MAIL") and not await self.scripted("MAIL"):
            await super().smtp_MAIL(arg)

    async def smtp_RCPT(self, arg):
        self.record("RCPT", arg)
        refused = self.options.refuse_rcpt
        limit = self.options.recipient_limit
        if refused is not None and (not refused or any("<%s>" % a in arg for a in refused)):
            await self.push("550 5.1.1 Recipient refused")
        elif limit and len(self.envelope.rcpt_tos) >= limit:
            await self.push("452 4.5.3 Too many recipients")
        elif not self.dropped("RCPT") and not await self.scripted("RCPT"):
            await super().smtp_RCPT(arg)

    async def smtp_DATA(self, arg):
        self.record("DATA")
        if self.options.drop_in_data:
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            self.transport.close()
        else:
            accepted = self.accepted
            await super().smtp_DATA(arg)
            if self.options.close_after_mail and self.accepted > accepted:
                self.transport.close()

    async def smtp_RSET(self, arg):
        self.record("RSET")
        await super().smtp_RSET(arg)

    async def smtp_QUIT(self, arg):
        self.record("QUIT")
        if self.options.silent_quit:
            return
        await super().smtp_QUIT(arg)


def tls_context(folder, cert):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.path.join(folder, cert + ".pem"), os.path.join(folder, cert + ".key"))
    return context


async def serve(options):
    if options.oauth_token_file:
        TestSMTP.line_length_limit = 12288 + 2  # read as one line, then held to the AUTH limit
    make_certs(options.dir)
    events = Events(options.events)
    handler = Handler(options, events)
    loop = asyncio.get_running_loop()
    context = tls_context(options.dir, options.cert)

    class Silent(asyncio.Protocol):
        def connection_made(self, transport):
            TestSMTP.connections += 1
            events.add(connect=TestSMTP.connections)

    def silent_protocol():
        return Silent()

    def smtp_protocol():
        return TestSMTP(handler, options, events, loop=loop, hostname="rumbla.test",
                        tls_context=context if options.starttls else None,
                        auth_require_tls=False)

    factory = silent_protocol if options.silent else smtp_protocol
    server = await loop.create_server(factory, "127.0.0.1", 0,
                                      ssl=context if options.implicit_tls else None)
    print("PORT", server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await parent_gone(loop)


def parent_gone(loop):
    """Resolves when the test that started us closes our stdin, even by crashing:
    an orphaned server would hold the test runner's output open."""
    gone = loop.create_future()

    def readable():
        if not os.read(0, 4096):
            loop.remove_reader(0)
            gone.set_result(None)

    loop.add_reader(0, readable)
    return gone


def main():
    # Refused handshakes and dropped connections are what the tests ask for.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="action", required=True)
    certs = sub.add_parser("certs")
    certs.add_argument("dir")
    parse = sub.add_parser("parse", help="print the fields of a message file as JSON")
    parse.add_argument("file")
    run = sub.add_parser("serve")
    run.add_argument("dir")
    run.add_argument("events")
    run.add_argument("--user", default="rumbla")
    run.add_argument("--password-file", help="the password, read at each login (default: the tests' own)")
    run.add_argument("--oauth-token-file", help="offer XOAUTH2 and OAUTHBEARER; the access token, read at each login")
    run.add_argument("--starttls", action="store_true", help="offer STARTTLS")
    run.add_argument("--implicit-tls", action="store_true", help="TLS from the first byte")
    run.add_argument("--cert", default="good", choices=sorted(SERVER_CERTS))
    run.add_argument("--announce", help="AUTH mechanisms to announce ('' for no AUTH line)")
    run.add_argument("--refuse", default=[], nargs="*", help="mechanisms to refuse, or ALL")
    run.add_argument("--refuse-ehlo", action="store_true")
    run.add_argument("--refuse-rcpt", nargs="*", help="recipients to refuse; none named: all")
    run.add_argument("--recipient-limit", type=int, default=0,
                     help="answer 452 to the recipients of a transaction beyond this many")
    run.add_argument("--busy", type=int, default=0, help="greet the first N connections with 421 and close them")
    run.add_argument("--drop-on", nargs=2, metavar=("COMMAND", "TIMES"),
                     help="close the connection unanswered the first TIMES times COMMAND comes (MAIL, RCPT, "
                          "or DOT: the message's final dot, after the message is stored)")
    run.add_argument("--reply", nargs=2, action="append", default=[], metavar=("COMMAND", "REPLY"),
                     help="answer every AUTH, MAIL or RCPT command with REPLY")
    run.add_argument("--pipelining", action="store_true", help="announce PIPELINING")
    run.add_argument("--close-after-mail", action="store_true", help="close the connection after each accepted mail")
    run.add_argument("--no-8bitmime", action="store_true", help="do not announce 8BITMIME")
    run.add_argument("--after-mail", choices=["drop", "silent"],
                     help="on a connection that has delivered a mail, close at the next MAIL or never answer again")
    run.add_argument("--drop-in-data", action="store_true", help="close after the 354 reply")
    run.add_argument("--silent", action="store_true", help="accept and never answer")
    run.add_argument("--silent-quit", action="store_true", help="never answer QUIT")
    run.add_argument("--delay", type=float, default=0, help="seconds before every reply")
    run.add_argument("--inject", action="store_true", help="plaintext behind the STARTTLS 220")
    run.add_argument("--stray-after", nargs=2, metavar=("PREFIX", "REPLY"),
                     help="REPLY behind the first reply that starts with PREFIX, once per connection")
    run.add_argument("--refuse-message", action="store_true", help="refuse every message with 554")
    run.add_argument("--late-refusal", action="store_true",
                     help="0.3 s after each accepted message, an unasked 554")
    options = parser.parse_args()
    if options.action == "certs":
        make_certs(options.dir)
    elif options.action == "parse":
        with open(options.file, "rb") as f:
            print(json.dumps(message_fields(f.read()), ensure_ascii=False))
    else:
        asyncio.run(serve(options))


if __name__ == "__main__":
    sys.exit(main())
