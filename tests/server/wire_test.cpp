// The frames on a program's socket, and the server's configuration.
#include "server/server_config.h"
#include "server/wire/frame.h"

#include "engine/codec.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using server::wire::Frame;

namespace {

// Encodes and then decodes one frame from each constructor and compares every field, so a field
// dropped or mixed up on either side fails. The call frame's bytes begin with a zero byte, and the
// reply and session frames carry empty values, so empty payloads and embedded zero bytes are both
// covered.
TEST(Wire, EveryKindOfFrameReadsBackAsWritten) {
    const Frame frames[] = {
        Frame::hello(u"credential"_s),         Frame::welcome(u"uid1"_s, true),
        Frame::call(42, u"vornix/auth"_s, QByteArray("\x00\x01", 2)),
        Frame::reply(42, QByteArray()),        Frame::push(u"vornix/x"_s, QByteArray("abc")),
        Frame::open(u"vornix/cloud_functions/stream/1"_s), Frame::close(u"c"_s),
        Frame::session(QString()),             Frame::refusal(u"bad-frame"_s, u"why"_s),
    };
    for (const Frame& f : frames) {
        const auto back = server::wire::decodeFrame(server::wire::encodeFrame(f));
        // On failure, prints the numeric kind of the frame that did not decode.
        ASSERT_TRUE(back.has_value()) << int(f.kind);
        EXPECT_EQ(back->kind, f.kind);
        EXPECT_EQ(back->id, f.id);
        EXPECT_EQ(back->channel, f.channel);
        EXPECT_EQ(back->bytes, f.bytes);
        EXPECT_EQ(back->text, f.text);
        EXPECT_EQ(back->flag, f.flag);
    }
}

// Each input must decode to nothing. Most cases are built directly with the standard codec,
// bypassing encodeFrame. The last two damage a valid encoding: one appends a zero byte after it,
// and the other cuts three bytes off the end.
TEST(Wire, MalformedFramesAreNotFrames) {
    const engine::StandardCodec& codec = engine::StandardCodec::standard();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not_a_list", codec.encode(u"hello"_s)},
        {"empty_list", codec.encode(QVariantList{})},
        {"unknown_kind", codec.encode(QVariantList{qint64(99), qint64(1)})},
        {"kind_as_text", codec.encode(QVariantList{u"2"_s, qint64(1), u"c"_s, QByteArray()})},
        {"missing_item", codec.encode(QVariantList{qint64(2), qint64(1), u"c"_s})},
        {"extra_item", codec.encode(QVariantList{qint64(4), u"c"_s, QByteArray(), qint64(1)})},
        {"wrong_item_type", codec.encode(QVariantList{qint64(2), qint64(1), u"c"_s, u"not bytes"_s})},
        {"channel_too_long", codec.encode(QVariantList{qint64(2), qint64(1), QString(300, u'c'), QByteArray()})},
        {"trailing_bytes", server::wire::encodeFrame(Frame::close(u"c"_s)) + '\0'},
        {"truncated", server::wire::encodeFrame(Frame::push(u"c"_s, QByteArray(64, 'x'))).chopped(3)},
    };
    for (const auto& c : cases) EXPECT_FALSE(server::wire::decodeFrame(c.bytes).has_value()) << c.name;
}

// Writes each JSON case to its own file and loads it. By these cases, a server without TLS is
// accepted only on loopback, a wss public URL needs both TLS files and a host, an https public URL
// is refused, and port 70000, storagePort -1 and zero waiting connections per address are all
// refused.
TEST(ServerConfigFile, ServesOnlyWhatIsSafe) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        const char* json;
        bool accepted;
    } cases[] = {
        {"loopback_without_tls", R"({"listen": "127.0.0.1", "port": 8443})", true},
        {"any_address_without_tls", R"({"listen": "0.0.0.0", "port": 8443})", false},
        {"public_address_without_tls", R"({"listen": "192.0.2.7"})", false},
        {"any_address_with_tls", R"({"listen": "0.0.0.0", "tls": {"certificate": "a.crt", "key": "a.key"}})", true},
        {"half_of_tls", R"({"listen": "127.0.0.1", "tls": {"certificate": "a.crt"}})", false},
        {"port_out_of_range", R"({"port": 70000})", false},
        {"not_an_address", R"({"listen": "example.org"})", false},
        {"not_json", "listen=0.0.0.0", false},
        {"public_url_with_tls",
         R"({"listen": "0.0.0.0", "publicUrl": "wss://chat.example.org:8443", "storagePort": 8444,
             "tls": {"certificate": "a.crt", "key": "a.key"}})",
         true},
        {"public_url_of_https", R"({"publicUrl": "https://chat.example.org", "tls": {"certificate": "a.crt", "key": "a.key"}})",
         false},
        {"public_url_without_host", R"({"publicUrl": "wss://:8443", "tls": {"certificate": "a.crt", "key": "a.key"}})", false},
        {"public_wss_without_tls", R"({"publicUrl": "wss://chat.example.org"})", false},
        {"storage_port_out_of_range", R"({"storagePort": -1})", false},
        {"waiting_connections_per_address", R"({"maxWaitingConnectionsPerAddress": 32})", true},
        {"no_waiting_connection_allowed", R"({"maxWaitingConnectionsPerAddress": 0})", false},
    };
    // File names come from the case names, so each case gets a distinct file in the temporary
    // folder.
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + u".json"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.json);
        file.close();
        // A case counts as accepted unless load throws std::runtime_error; any other exception
        // escapes and fails the test.
        bool accepted = true;
        try {
            server::ServerConfig::load(path);
        } catch (const std::runtime_error&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.name;
    }
}

}  // namespace
