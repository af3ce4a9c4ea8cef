#!/usr/bin/python3
"""A private Postfix with Dovecot SASL for the mail tests (run as root).

  testpostfix.py serve CERTDIR USER PASSWORD

Sets up a Postfix instance and a Dovecot auth service in a fresh folder of their own:
SMTP on a free loopback port with STARTTLS required (certificate CERTDIR/good.pem),
AUTH PLAIN, LOGIN and CRAM-MD5 through Dovecot for USER, delivery of every
address @rumbla.test into a Maildir, except refused@ (refused for good) and busy@
(refused for now). Prints "PORT n", "MAILDIR path" and "LOG path" (Postfix's log),
serves until its standard input closes, then stops both and removes the folder.
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile

MAIL_DOMAIN = "rumbla.test"
NOBODY = 65534

MASTER_CF = """\
127.0.0.1:{port} inet n - n - - smtpd
cleanup   unix n - n - 0 cleanup
qmgr      unix n - n 300 1 qmgr
tlsmgr    unix - - n 1000? 1 tlsmgr
rewrite   unix - - n - - trivial-rewrite
bounce    unix - - n - 0 bounce
defer     unix - - n - 0 bounce
trace     unix - - n - 0 bounce
verify    unix - - n - 1 verify
flush     unix n - n 1000? 0 flush
proxymap  unix - - n - - proxymap
smtp      unix - - n - - smtp
error     unix - - n - - error
retry     unix - - n - - error
discard   unix - - n - - discard
virtual   unix - n n - - virtual
anvil     unix - - n - 1 anvil
scache    unix - - n - 1 scache
postlog   unix-dgram n - n - 1 postlogd
"""

MAIN_CF = """\
compatibility_level = 3.6
queue_directory = {dir}/queue
data_directory = {dir}/data
mail_owner = postfix
setgid_group = postdrop
maillog_file = {dir}/postfix.log
maillog_file_prefixes = {dir}
myhostname = mx.{domain}
mydomain = {domain}
mydestination =
relay_domains =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
alias_maps =
alias_database =
local_recipient_maps =
smtputf8_enable = no
virtual_mailbox_domains = {domain}
virtual_mailbox_base = {dir}/mail
virtual_mailbox_maps = texthash:{dir}/vmailbox
virtual_uid_maps = static:{uid}
virtual_gid_maps = static:{uid}
smtpd_tls_cert_file = {certs}/good.pem
smtpd_tls_key_file = {certs}/good.key
smtpd_tls_security_level = encrypt
smtpd_tls_auth_only = yes
smtpd_sasl_auth_enable = yes
smtpd_sasl_type = dovecot
smtpd_sasl_path = private/auth
smtpd_relay_restrictions = permit_sasl_authenticated, reject
smtpd_recipient_restrictions = check_recipient_access texthash:{dir}/refuse, permit_sasl_authenticated, reject
"""

DOVECOT_CONF = """\
base_dir = {dir}/dovecot
state_dir = {dir}/dovecot-state
log_path = {dir}/dovecot.log
protocols =
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login cram-md5
passdb {{
  driver = passwd-file
  args = scheme=PLAIN {dir}/users
}}
userdb {{
  driver = static
  args = uid={uid} gid={uid} home=/nonexistent
}}
service auth {{
  unix_listener {dir}/queue/private/auth {{
    mode = 0660
    user = postfix
    group = postfix
  }}
}}
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write(path, text, mode=0o644):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def serve(certs, user, password):
    folder = tempfile.mkdtemp(prefix="rumbla-postfix-")
    os.chmod(folder, 0o755)  # the delivery and auth users walk through it
    port = free_port()
    values = dict(dir=folder, certs=certs, domain=MAIL_DOMAIN, uid=NOBODY, port=port)
    etc = os.path.join(folder, "etc")
    conf = os.path.join(etc, "dovecot.conf")
    started = []
    try:
        for name in ("etc", "queue", "data", "mail"):
            os.makedirs(os.path.join(folder, name))
        write(os.path.join(etc, "main.cf"), MAIN_CF.format(**values))
        write(os.path.join(etc, "master.cf"), MASTER_CF.format(**values))
        write(conf, DOVECOT_CONF.format(**values))
        write(os.path.join(folder, "users"), "%s:{PLAIN}%s\n" % (user, password), 0o640)
        shutil.chown(os.path.join(folder, "users"), group="dovecot")
        write(os.path.join(folder, "vmailbox"), "@%s %s/\n" % (MAIL_DOMAIN, MAIL_DOMAIN))
        write(os.path.join(folder, "refuse"), "refused@{0} REJECT\nbusy@{0} 450 4.2.1 Mailbox busy\n".format(MAIL_DOMAIN))
        os.chown(os.path.join(folder, "mail"), NOBODY, NOBODY)

        run("postfix", "-c", etc, "set-permissions", "create-missing")
        run("dovecot", "-c", conf)
        started.append(("doveadm", "-c", conf, "stop"))
        run("postfix", "-c", etc, "start")
        started.append(("postfix", "-c", etc, "stop"))

        print("PORT", port, flush=True)
        print("MAILDIR", os.path.join(folder, "mail", MAIL_DOMAIN, "new"), flush=True)
        print("LOG", os.path.join(folder, "postfix.log"), flush=True)
        sys.stdin.read()
    finally:
        for command in reversed(started):
            subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 5 or sys.argv[1] != "serve":
        sys.exit(__doc__)
    serve(*sys.argv[2:])
