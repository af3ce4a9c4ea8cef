/*
 * Wraps zlib's gzip inflate and deflate for whole buffers in memory. Gunzip grows its output
 * buffer in steps up to one byte past the limit and gives back either the whole content or an
 * error with no bytes.
 */
#include "feed/gunzip.h"

#include <zlib.h>

Inflated Gunzip(const QByteArray &compressed, qsizetype limit)
{
    Inflated result;
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        result.Error = QStringLiteral("gzip: cannot start inflating");
        return result;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    // One byte over the limit tells a result of exactly `limit` from a larger one.
    result.Bytes.resize(qMin<qsizetype>(limit + 1, qMax<qsizetype>(compressed.size() * 8, 4096)));
    int status = Z_OK;
    while (status == Z_OK) {
        // The buffer is full: it is doubled, capped at limit + 1, e.g. 8000, 16000, and so on up
        // to 1048577; once it already holds limit + 1 bytes, more output means the content is too
        // large.
        if (stream.total_out == uLong(result.Bytes.size())) {
            if (result.Bytes.size() > limit)
                break;
            result.Bytes.resize(qMin<qsizetype>(limit + 1, result.Bytes.size() * 2));
        }
        stream.next_out = reinterpret_cast<Bytef *>(result.Bytes.data()) + stream.total_out;
        stream.avail_out = uInt(uLong(result.Bytes.size()) - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR with no input left means the stream ended early; with input left the loop
        // goes on and enlarges the buffer if it is full.
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
        if (status == Z_BUF_ERROR)
            status = Z_OK;
    }
    const qsizetype produced = qsizetype(stream.total_out);
    inflateEnd(&stream);
    // The limit is checked before the stream's end, since stopping at the cap leaves the status
    // short of Z_STREAM_END.
    if (produced > limit)
        result.Error = QStringLiteral("gzip: content over %1 bytes refused").arg(limit);
    else if (status != Z_STREAM_END)
        result.Error = QStringLiteral("gzip: damaged or cut short");
    if (!result.Error.isEmpty())
        result.Bytes.clear();
    else
        result.Bytes.truncate(produced);
    return result;
}

QByteArray Gzip(const QByteArray &bytes)
{
    z_stream stream{};
    // The same gzip framing as Gunzip; deflateBound sizes the output so that one Z_FINISH call can
    // write all of it.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}
