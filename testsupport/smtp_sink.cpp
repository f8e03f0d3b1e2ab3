/*
 * Runs a real SMTP server on the loopback address as a Python child built on aiosmtpd, and reads
 * back what it received. The two sides meet in a temporary folder: the constructor writes the
 * script and its configuration there, and the server leaves its port, its connection count and one
 * JSON file per recorded mail. Construction ends only once the port is known, so a client can
 * connect right away. messages() and connections() read the folder afresh at each call, and the
 * destructor ends the child.
 */
#include "testsupport/smtp_sink.h"

#include "testsupport/child_process.h"
#include "testsupport/temp_database.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <stdexcept>
#include <thread>

namespace zeter::test {

namespace {

// Results are written under a .tmp name and then renamed, which is atomic within a folder, so the
// C++ side never reads half a file. In handle_DATA the order decides: a dropped connection comes
// before a fixed reply, and that before stalling; the first two record no mail. The _counted flag
// matters for STARTTLS, where connection_made runs again on the same object after the handshake
// and would count one client twice. Raw bytes are stored as latin-1 text, one character per byte,
// because JSON cannot hold bytes.
const char* kScript = R"PY(
import asyncio, email, email.policy, hmac, json, os, ssl, sys
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, MISSING

out_dir = sys.argv[1]
cfg = json.load(open(sys.argv[2], encoding='utf-8'))
count = 0
connections = 0

def note_connection():
    global connections
    connections += 1
    tmp = os.path.join(out_dir, 'connections.tmp')
    with open(tmp, 'w') as f:
        f.write(str(connections))
    os.rename(tmp, os.path.join(out_dir, 'connections'))

def text_of(part):
    try:
        return part.get_content()
    except Exception:
        return (part.get_payload(decode=True) or b'').decode('utf-8', 'replace')

class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in cfg.get('refuse_rcpt', []):
            return '550 5.1.1 Neznan prejemnik'
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        global count
        if cfg.get('drop_after_data'):
            server.transport.abort()
            return '250 OK'
        if cfg.get('data_reply'):
            return cfg['data_reply']
        if cfg.get('stall_after_data'):
            await asyncio.sleep(3600)
        count += 1
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        sender = msg['From'].addresses[0] if msg['From'] else None
        body_part = msg.get_body(preferencelist=('plain', 'html')) if msg.is_multipart() else msg
        login = getattr(session.auth_data, 'login', None)
        record = {
            'mail_from': envelope.mail_from,
            'rcpt_tos': envelope.rcpt_tos,
            'from_name': sender.display_name if sender else '',
            'from_addr': sender.addr_spec if sender else '',
            'to': str(msg['To'] or ''),
            'cc': str(msg['Cc'] or ''),
            'bcc': str(msg['Bcc'] or ''),
            'subject': str(msg['Subject'] or ''),
            'body': text_of(body_part) if body_part is not None else '',
            'body_type': body_part.get_content_type() if body_part is not None else '',
            'headers': raw.split(b'\r\n\r\n', 1)[0].decode('latin-1'),
            'auth_login': (login.decode('utf-8', 'replace') if isinstance(login, bytes) else str(login or '')),
            'tls': bool(cfg.get('tls') == 'implicit' or server._tls_protocol is not None),
            'raw': raw.decode('latin-1'),
            'defects': [type(d).__name__ for part in msg.walk() for d in part.defects] +
                       [type(d).__name__ for part in msg.walk() for _, v in part.items()
                        for d in getattr(v, 'defects', ())],
            'body_bytes': ((body_part.get_payload(decode=True) or b'') if body_part is not None else b'').decode('latin-1'),
            'attachments': [{'name': a.get_filename() or '', 'type': a.get_content_type(),
                             'data': (a.get_payload(decode=True) or b'').decode('latin-1')}
                            for a in msg.iter_attachments()],
        }
        tmp = os.path.join(out_dir, 'mail-%04d.tmp' % count)
        with open(tmp, 'w', encoding='utf-8') as f:
            json.dump(record, f, ensure_ascii=False)
        os.rename(tmp, os.path.join(out_dir, 'mail-%04d.json' % count))
        return '250 OK'

    async def auth_CRAM__MD5(self, server, args):
        challenge = b'<%d.%d@localhost>' % (os.getpid(), connections)
        response = await server.challenge_auth(challenge)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        user, _, digest = response.partition(b' ')
        expected = hmac.new(cfg.get('password', '').encode(), challenge, 'md5').hexdigest().encode()
        ok = user.decode('utf-8', 'replace') == cfg.get('user') and hmac.compare_digest(expected, digest)
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(user, b''))

def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and mechanism in ('PLAIN', 'LOGIN'):
        ok = (auth_data.login.decode('utf-8', 'replace') == cfg.get('user')
              and auth_data.password.decode('utf-8', 'replace') == cfg.get('password'))
        return AuthResult(success=ok, handled=False, auth_data=auth_data)
    return AuthResult(success=False, handled=False)

mechanisms = cfg.get('mechanisms', [])
tls = cfg.get('tls', 'none')
context = None
if tls != 'none':
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cfg['certificate'], cfg['key'])

class CountingSMTP(SMTP):
    def connection_made(self, transport):
        if not getattr(self, '_counted', False):
            self._counted = True
            note_connection()
        super().connection_made(transport)

def factory():
    kwargs = dict(hostname='localhost', loop=loop,
                  auth_exclude_mechanism=[m for m in ('PLAIN', 'LOGIN', 'CRAM-MD5') if m not in mechanisms],
                  authenticator=authenticator, auth_required=bool(cfg.get('require_auth')),
                  auth_require_tls=(tls == 'starttls'))
    if tls == 'starttls':
        kwargs['tls_context'] = context
    return CountingSMTP(Handler(), **kwargs)

class Silent(asyncio.Protocol):
    def connection_made(self, transport):
        note_connection()
        self.transport = transport

loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
if cfg.get('silent'):
    server = loop.run_until_complete(loop.create_server(Silent, '127.0.0.1', 0))
else:
    server = loop.run_until_complete(
        loop.create_server(factory, '127.0.0.1', 0, ssl=(context if tls == 'implicit' else None)))
with open(os.path.join(out_dir, 'port.tmp'), 'w') as f:
    f.write(str(server.sockets[0].getsockname()[1]))
os.rename(os.path.join(out_dir, 'port.tmp'), os.path.join(out_dir, 'port'))
loop.run_forever()
)PY";

}  // namespace

LoopbackSmtpServer::LoopbackSmtpServer() : LoopbackSmtpServer(SmtpServerOptions{}) {}

LoopbackSmtpServer::LoopbackSmtpServer(const SmtpServerOptions& options)
    : dir_(private_temp_root() + "/smtp-XXXXXX") {
    // If this throws, the destructor does not run, which is why start ends the child itself before
    // it reports a failure.
    start(options);
}

// Writes both input files, starts the interpreter and then polls for the port file as the sign
// that the server is ready.
void LoopbackSmtpServer::start(const SmtpServerOptions& o) {
    const QString script = dir_.filePath("smtp_sink.py");
    const QString config = dir_.filePath("config.json");
    {
        QJsonObject c;
        // The script compares these exact words. With "implicit" the listening socket speaks TLS
        // from the first byte; with "starttls" the client upgrades a plain connection and must do
        // so before it may log in.
        c["tls"] = o.tls == SmtpTls::None ? "none" : o.tls == SmtpTls::StartTls ? "starttls" : "implicit";
        // File paths, which the script opens only when TLS is on.
        c["certificate"] = o.certificate;
        c["key"] = o.key;
        // The script excludes whichever of PLAIN, LOGIN and CRAM-MD5 is not listed here, so an
        // empty list offers none of the three.
        c["mechanisms"] = QJsonArray::fromStringList(o.mechanisms);
        c["user"] = o.user;
        c["password"] = o.password;
        c["require_auth"] = o.require_auth;
        // Compared as whole strings, case included. A refused address gets a 550 while the other
        // recipients of the same mail are still accepted.
        c["refuse_rcpt"] = QJsonArray::fromStringList(o.refuse_rcpt);
        c["drop_after_data"] = o.drop_after_data;
        // A non-empty text is sent as the answer to DATA instead of "250 OK", for example a 4xx or
        // 5xx line to play a rejection.
        c["data_reply"] = o.data_reply;
        // Connections are accepted and counted but get no greeting, which lets a test reach a
        // client's timeout.
        c["silent"] = o.silent;
        // The server reads the whole mail and then holds back its answer for an hour.
        c["stall_after_data"] = o.stall_after_data;
        // Leaving the block closes the file and flushes its buffer; the child started below must
        // find the complete text.
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(c).toJson()) < 0)
            throw std::runtime_error("cannot write the configuration");
    }
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly) || f.write(kScript) < 0) throw std::runtime_error("cannot write the script");
    }
    ChildLaunch launch;
    launch.program = "/usr/bin/python3";  // Debian's interpreter sees python3-aiosmtpd
    // The order is fixed by the script: sys.argv[1] is the folder for results, sys.argv[2] the
    // configuration.
    launch.args = {script.toStdString(), dir_.path().toStdString(), config.toStdString()};
    launch.output_file = dir_.filePath("server.log").toStdString();
    pid_ = spawn_child(launch);
    for (int i = 0; i < 1200; ++i) {  // a minute at most
        QFile f(dir_.filePath("port"));
        // The file is missing until the server has bound its socket, so a failed open just means
        // another round.
        if (f.open(QIODevice::ReadOnly)) {
            port_ = f.readAll().trimmed().toInt();
            // The script asks for port 0, lets the system pick a free one and writes the number
            // after it began to listen.
            if (port_ > 0) return;
        }
        // A zero bound only looks whether the child has ended. A script that fails at its imports
        // is noticed within a round instead of after the full minute.
        if (wait_child(pid_, std::chrono::milliseconds(0))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    wait_child(pid_, std::chrono::milliseconds(5000));
    // Python prints the cause of an error last, so the end of the log tells the most.
    throw std::runtime_error("the SMTP server did not start: " +
                             read_file_tail(dir_.filePath("server.log").toStdString(), 2000));
}

LoopbackSmtpServer::~LoopbackSmtpServer() {
    // kill treats 0 and negative numbers as process groups or as every process, so they must not
    // reach it.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // SIGTERM gets five seconds; after that SIGKILL, which cannot be ignored, and a second wait
    // that reaps the child.
    if (!wait_child(pid_, std::chrono::milliseconds(5000))) {
        ::kill(pid_, SIGKILL);
        wait_child(pid_, std::chrono::milliseconds(5000));
    }
}

// The script renames a mail's file into place before it answers "250 OK", so a mail whose sender
// has seen that answer is already found here.
std::vector<ReceivedMail> LoopbackSmtpServer::messages() const {
    std::vector<ReceivedMail> out;
    // The number is padded to four digits, so order by name is the order of recording up to 9999
    // mails: mail-0002 comes before mail-0010. Files still named .tmp do not match.
    const QStringList files = QDir(dir_.path()).entryList({"mail-*.json"}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        ReceivedMail m;
        m.mail_from = o.value("mail_from").toString();
        // Taken from the accepted RCPT commands, not from the headers, so a blind copy's recipient
        // shows up here even when no header names it.
        for (const auto& r : o.value("rcpt_tos").toArray()) m.rcpt_tos << r.toString();
        m.from_name = o.value("from_name").toString();
        m.from_addr = o.value("from_addr").toString();
        m.to = o.value("to").toString();
        m.cc = o.value("cc").toString();
        m.bcc = o.value("bcc").toString();
        m.subject = o.value("subject").toString();
        m.body = o.value("body").toString();
        m.body_type = o.value("body_type").toString();
        m.headers = o.value("headers").toString();
        m.auth_login = o.value("auth_login").toString();
        // True for a connection encrypted from the start and for one upgraded by STARTTLS.
        m.tls = o.value("tls").toBool();
        // Undoes the script's latin-1 step: byte 0xE9 travels as the character U+00E9 and becomes
        // 0xE9 again, so the bytes match what was received.
        m.raw = o.value("raw").toString().toLatin1();
        // The body after its transfer encoding (base64, quoted-printable) is undone but before its
        // charset is applied, whereas body is decoded text.
        m.body_bytes = o.value("body_bytes").toString().toLatin1();
        for (const auto& d : o.value("defects").toArray()) m.defects << d.toString();
        for (const auto& a : o.value("attachments").toArray()) {
            const QJsonObject attachment = a.toObject();
            // Filled by position as name, data, type; the data takes the same latin-1 way back to
            // bytes.
            m.attachments.push_back({attachment.value("name").toString(), attachment.value("data").toString().toLatin1(),
                                     attachment.value("type").toString()});
        }
        out.push_back(m);
    }
    return out;
}

// Counts clients that connected, whether or not they sent a mail; a client that reconnects counts
// again.
int LoopbackSmtpServer::connections() const {
    QFile f(dir_.filePath("connections"));
    // The script creates the file at the first connection, so a missing file means none so far.
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().trimmed().toInt();
}

}  // namespace zeter::test
