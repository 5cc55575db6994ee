/*
 * Checks the wire format of the link: frames are built with encodeFrame() and found again in a
 * byte stream by FrameDecoder. Bytes go in through feed() in pieces of whatever size, and next()
 * is then called until it returns None, since one feed can hold several frames or reports of
 * damage. The cases run from a clean round trip through noise, damage and abandoned frame starts
 * to input that ends too early. Decoders are not shared between tests, so bytes left over from one
 * case cannot reach another.
 */
#include "LinkFrame.h"

#include <QtTest>

using namespace tv::link;

namespace {

// The reader id and the sequence consist of differing bytes, so a byte misplaced on only one side,
// encoder or decoder, shows up when the fields are compared.
Frame sample(std::size_t payloadSize = 5)
{
    Frame f;
    f.kind = KindAnswer;
    f.command = 0x26;
    f.readerId = 0x01020304;
    f.sequence = 0xBEEF;
    f.status = 7;
    // The value wraps at one byte: index 36 gives 252, index 37 gives 259, stored as 3.
    // Neighbouring bytes therefore always differ, and a shifted payload does not compare equal.
    for (std::size_t i = 0; i < payloadSize; ++i)
        f.payload.push_back(uint8_t(i * 7));
    return f;
}

// Sound frames are appended to *frames, while damage shows only in the returned events. A frame
// still incomplete at the end of the bytes leaves a trace in neither.
std::vector<FrameDecoder::Event> decodeAll(const std::vector<uint8_t>& bytes, std::vector<Frame>* frames)
{
    FrameDecoder d;
    d.feed(bytes.data(), bytes.size());
    std::vector<FrameDecoder::Event> events;
    Frame f;
    for (auto e = d.next(f); e != FrameDecoder::Event::None; e = d.next(f)) {
        events.push_back(e);
        if (e == FrameDecoder::Event::Frame)
            frames->push_back(f);
    }
    return events;
}

} // namespace

class LinkFrameTest : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("payloadSize");
        QTest::newRow("empty") << 0;
        QTest::newRow("user record") << 24;
        QTest::newRow("largest") << int(MaxPayload);
    }

    void roundTrip()
    {
        QFETCH(int, payloadSize);
        const Frame in = sample(std::size_t(payloadSize));
        const auto bytes = encodeFrame(in);
        QCOMPARE(bytes.size(), HeaderSize + std::size_t(payloadSize) + TrailerSize);
        // Byte by byte: a partial frame is never reported.
        FrameDecoder d;
        Frame out;
        // The bound holds back the last byte, so each proper prefix of the frame must give None
        // and only the feed after the loop may complete it.
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
            d.feed(&bytes[i], 1);
            QCOMPARE(d.next(out), FrameDecoder::Event::None);
        }
        d.feed(&bytes.back(), 1);
        QCOMPARE(d.next(out), FrameDecoder::Event::Frame);
        QCOMPARE(out.kind, in.kind);
        QCOMPARE(out.command, in.command);
        QCOMPARE(out.readerId, in.readerId);
        QCOMPARE(out.sequence, in.sequence);
        QCOMPARE(out.status, in.status);
        QVERIFY(out.payload == in.payload);
        QCOMPARE(d.next(out), FrameDecoder::Event::None);
    }

    // An empty vector is how encodeFrame() refuses; this size is one byte above the "largest" row
    // of the round trip.
    void payloadAboveLimitIsNotEncoded() { QVERIFY(encodeFrame(sample(MaxPayload + 1)).empty()); }

    void garbageBeforeFrameIsSkipped()
    {
        // Two false starts: a first magic byte followed by something else, then both magic bytes
        // followed by 0x00. Neither may raise an event of its own, so the one event expected is
        // the frame.
        std::vector<uint8_t> bytes = {0x00, 0xFF, Magic0, 0x13, Magic0, Magic1, 0x00};
        const auto frame = encodeFrame(sample());
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        std::vector<Frame> frames;
        const auto events = decodeAll(bytes, &frames);
        QCOMPARE(events.size(), std::size_t(1));
        QCOMPARE(frames.size(), std::size_t(1));
        QVERIFY(frames[0].payload == sample().payload);
    }

    void damagedFrames_data()
    {
        QTest::addColumn<int>("corruptAt"); // byte index to change; -1 = length field oversized
        QTest::addColumn<int>("expected");
        // sample() carries five payload bytes, so HeaderSize + 1 is the second of them and
        // HeaderSize + 5 is the first byte of the checksum. The reader id row shows that the
        // checksum covers the header too.
        QTest::newRow("payload byte") << int(HeaderSize + 1) << int(FrameDecoder::Event::BadChecksum);
        QTest::newRow("reader id") << 5 << int(FrameDecoder::Event::BadChecksum);
        QTest::newRow("checksum") << int(HeaderSize + 5) << int(FrameDecoder::Event::BadChecksum);
        QTest::newRow("oversized length") << -1 << int(FrameDecoder::Event::Oversized);
    }

    // A damaged frame is reported once and the next good frame still comes through.
    void damagedFrames()
    {
        QFETCH(int, corruptAt);
        QFETCH(int, expected);
        auto bad = encodeFrame(sample());
        if (corruptAt < 0) {
            // Both length bytes at 0xFF read as 65535 in either byte order, far above the limit.
            bad[12] = 0xFF;
            bad[13] = 0xFF;
        } else {
            bad[std::size_t(corruptAt)] ^= 0x01;
        }
        Frame good = sample();
        // Differs from the 0xBEEF in the damaged frame, so the last check proves which of the two
        // came through.
        good.sequence = 42;
        const auto goodBytes = encodeFrame(good);
        bad.insert(bad.end(), goodBytes.begin(), goodBytes.end());
        std::vector<Frame> frames;
        const auto events = decodeAll(bad, &frames);
        QVERIFY(!events.empty());
        // Only the first and the last event are fixed; what the decoder reports while it searches
        // for the next frame is left open.
        QCOMPARE(int(events.front()), expected);
        QCOMPARE(int(events.back()), int(FrameDecoder::Event::Frame));
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].sequence, uint16_t(42));
    }

    // A frame start that never completes must not swallow the frames after
    // it: the decoder gives it up as soon as a sound frame follows.
    void strayPartialHeaderIsSkipped_data()
    {
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<bool>("sameChunk");
        const QByteArray shortStart = QByteArray::fromHex("485051");
        // A whole header announcing 4000 payload bytes that never come.
        const QByteArray longStart = QByteArray::fromHex("4850512601000000010000000A0F");
        QTest::newRow("magic and kind, same chunk") << shortStart << true;
        QTest::newRow("magic and kind, later chunk") << shortStart << false;
        QTest::newRow("eight header bytes") << QByteArray::fromHex("4850512601000000") << false;
        QTest::newRow("header with a long length") << longStart << false;
        QTest::newRow("two stray starts") << longStart + shortStart << true;
    }

    void strayPartialHeaderIsSkipped()
    {
        QFETCH(QByteArray, stray);
        QFETCH(bool, sameChunk);
        Frame good = sample(24);
        good.sequence = 77;
        const auto goodBytes = encodeFrame(good);
        FrameDecoder d;
        Frame out;
        d.feed(reinterpret_cast<const uint8_t*>(stray.constData()), std::size_t(stray.size()));
        // In the later-chunk rows the decoder sees the stray start alone first and has to wait, as
        // it could still become a frame.
        if (!sameChunk)
            QCOMPARE(d.next(out), FrameDecoder::Event::None);
        // The second round shows that the decoder is back in step: a sound frame sent after the
        // recovery is found as well.
        for (int round = 0; round < 2; ++round) {
            d.feed(goodBytes.data(), goodBytes.size());
            auto e = d.next(out);
            while (e != FrameDecoder::Event::Frame && e != FrameDecoder::Event::None)
                e = d.next(out);
            QCOMPARE(e, FrameDecoder::Event::Frame);
            QCOMPARE(out.sequence, uint16_t(77));
            QVERIFY(out.payload == good.payload);
        }
        QCOMPARE(d.next(out), FrameDecoder::Event::None);
    }

    void truncatedFrameWaits()
    {
        auto bytes = encodeFrame(sample(100));
        // The cut falls in the trailer: header and payload are complete, yet nothing may be
        // reported before the checksum has arrived.
        bytes.resize(bytes.size() - 3);
        std::vector<Frame> frames;
        QVERIFY(decodeAll(bytes, &frames).empty());
    }

    void checksumIsCrc32()
    {
        const char text[] = "123456789";
        // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits; the length of
        // 9 leaves out the terminating zero.
        QCOMPARE(checksum(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
    }
};

QTEST_GUILESS_MAIN(LinkFrameTest)
#include "LinkFrameTest.moc"
