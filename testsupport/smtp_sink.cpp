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

const char* kScript = R"PY(
import asyncio, email, email.policy, json, os, sys
from aiosmtpd.smtp import SMTP

out_dir = sys.argv[1]
count = 0

class Handler:
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        sender = msg['From'].addresses[0] if msg['From'] else None
        record = {
            'mail_from': envelope.mail_from,
            'rcpt_tos': envelope.rcpt_tos,
            'from_name': sender.display_name if sender else '',
            'from_addr': sender.addr_spec if sender else '',
            'to': str(msg['To'] or ''),
            'bcc': str(msg['Bcc'] or ''),
            'subject': str(msg['Subject'] or ''),
            'body': (msg.get_body(preferencelist=('plain',)) or msg).get_content() if msg.is_multipart() else msg.get_content(),
            'attachments': [{'name': a.get_filename() or '', 'data': a.get_payload(decode=True).decode('latin-1')}
                            for a in msg.iter_attachments()],
        }
        tmp = os.path.join(out_dir, 'mail-%04d.tmp' % count)
        with open(tmp, 'w', encoding='utf-8') as f:
            json.dump(record, f, ensure_ascii=False)
        os.rename(tmp, os.path.join(out_dir, 'mail-%04d.json' % count))
        return '250 OK'

loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
server = loop.run_until_complete(
    loop.create_server(lambda: SMTP(Handler(), hostname='localhost', loop=loop), '127.0.0.1', 0))
with open(os.path.join(out_dir, 'port.tmp'), 'w') as f:
    f.write(str(server.sockets[0].getsockname()[1]))
os.rename(os.path.join(out_dir, 'port.tmp'), os.path.join(out_dir, 'port'))
loop.run_forever()
)PY";

}  // namespace

LoopbackSmtpServer::LoopbackSmtpServer() : dir_(private_temp_root() + "/smtp-XXXXXX") {
    const QString script = dir_.filePath("smtp_sink.py");
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly) || f.write(kScript) < 0) throw std::runtime_error("cannot write the script");
    }
    ChildLaunch launch;
    launch.program = "/usr/bin/python3";  // Debian's interpreter sees python3-aiosmtpd
    launch.args = {script.toStdString(), dir_.path().toStdString()};
    launch.output_file = dir_.filePath("server.log").toStdString();
    pid_ = spawn_child(launch);
    for (int i = 0; i < 1200; ++i) {  // a minute at most
        QFile f(dir_.filePath("port"));
        if (f.open(QIODevice::ReadOnly)) {
            port_ = f.readAll().trimmed().toInt();
            if (port_ > 0) return;
        }
        if (wait_child(pid_, std::chrono::milliseconds(0))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    wait_child(pid_, std::chrono::milliseconds(5000));
    throw std::runtime_error("the SMTP server did not start: " +
                             read_file_tail(dir_.filePath("server.log").toStdString(), 2000));
}

LoopbackSmtpServer::~LoopbackSmtpServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!wait_child(pid_, std::chrono::milliseconds(5000))) {
        ::kill(pid_, SIGKILL);
        wait_child(pid_, std::chrono::milliseconds(5000));
    }
}

std::vector<ReceivedMail> LoopbackSmtpServer::messages() const {
    std::vector<ReceivedMail> out;
    const QStringList files = QDir(dir_.path()).entryList({"mail-*.json"}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        ReceivedMail m;
        m.mail_from = o.value("mail_from").toString();
        for (const auto& r : o.value("rcpt_tos").toArray()) m.rcpt_tos << r.toString();
        m.from_name = o.value("from_name").toString();
        m.from_addr = o.value("from_addr").toString();
        m.to = o.value("to").toString();
        m.bcc = o.value("bcc").toString();
        m.subject = o.value("subject").toString();
        m.body = o.value("body").toString();
        for (const auto& a : o.value("attachments").toArray()) {
            const QJsonObject attachment = a.toObject();
            m.attachments.push_back({attachment.value("name").toString(), attachment.value("data").toString().toLatin1()});
        }
        out.push_back(m);
    }
    return out;
}

}  // namespace zeter::test
