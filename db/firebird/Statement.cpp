// Prepared statements: message buffers described once, values encoded to the server's types.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "db/firebird/FirebirdApi.h"
#include "db/firebird/Values.h"
#include "platform/Convert.h"
#include "platform/Text1252.h"

namespace orbisal::db::firebird {

using namespace Firebird;
using namespace std::chrono;

// A parameter or column as its message lays it out. Statement::Impl holds them, so the type
// has the library's linkage rather than this file's.
struct MessageField {
    // type has the nullable bit already cleared. offset and nullOffset are byte positions in the
    // message buffer. length is in bytes, so a UTF8 VARCHAR(10) reports 40.
    unsigned type = 0, subType = 0, length = 0, offset = 0, nullOffset = 0, charset = 0;
    // Negative for exact numerics: NUMERIC(9,2) stored as SQL_LONG has scale -2.
    int scale = 0;
    ColumnType kind = ColumnType::Other;
    std::string name, relation, field;
};

namespace {

using Field = MessageField;

// Firebird counts dates from 17 November 1858.
constexpr sys_days kEpoch = sys_days{year{1858} / November / day{17}};

// Types of engines newer than the oldest client this program runs with. Their numbers are
// the wire protocol's, so that a message can name them whichever headers the program was built
// with; they are read only where the headers give the means to (INT128, DECFLOAT, time zones).
constexpr unsigned kSqlTimestampTzEx = 32748;
constexpr unsigned kSqlTimeTzEx = 32750;
constexpr unsigned kSqlInt128 = 32752;
constexpr unsigned kSqlTimestampTz = 32754;
constexpr unsigned kSqlTimeTz = 32756;
constexpr unsigned kSqlDec16 = 32760;
constexpr unsigned kSqlDec34 = 32762;

// A negative scale turns every integer storage into Decimal: SQL_LONG with scale -2 is Decimal,
// with scale 0 Integer. An unscaled INT128 is presented as BigInt and narrowed when read. Blob
// sub-type 1 is text, every other sub-type plain bytes.
ColumnType KindOf(unsigned type, unsigned subType, int scale) {
    switch (type) {
        case SQL_TEXT:
        case SQL_VARYING:
            return ColumnType::Text;
        case SQL_SHORT:
            return scale < 0 ? ColumnType::Decimal : ColumnType::SmallInt;
        case SQL_LONG:
            return scale < 0 ? ColumnType::Decimal : ColumnType::Integer;
        case SQL_INT64:
        case kSqlInt128:
            return scale < 0 ? ColumnType::Decimal : ColumnType::BigInt;
        case SQL_FLOAT:
            return ColumnType::Float;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return ColumnType::Double;
        case SQL_TYPE_DATE:
            return ColumnType::Date;
        case SQL_TYPE_TIME:
            return ColumnType::Time;
        case SQL_TIMESTAMP:
            return ColumnType::Timestamp;
        case SQL_BOOLEAN:
            return ColumnType::Boolean;
        case SQL_BLOB:
            return subType == 1 ? ColumnType::TextBlob : ColumnType::Blob;
        case SQL_NULL:
            return ColumnType::Null;
        default:
            return ColumnType::Other;
    }
}

// Multiplies by ten once per step of -scale, checking the bound before each step. For example,
// v=12 with scale -3 gives 12000. A scale of zero or above returns v as it is.
std::int64_t ScaleUp(std::int64_t v, int scale, unsigned index) {
    for (int k = 0; k < -scale; ++k) {
        if (v > std::numeric_limits<std::int64_t>::max() / 10 ||
            v < std::numeric_limits<std::int64_t>::min() / 10)
            throw EDatabaseError("Parameter " + std::to_string(index + 1) +
                                 ": arithmetic overflow");
        v *= 10;
    }
    return v;
}

// The declared name of a character set, and its bytes per character; empty when unknown.
std::pair<const char*, unsigned> CharsetOf(unsigned id) {
    // Only the low eight bits select the set, so ids that differ above them give the same name. An
    // unknown id gives an empty name with width 1.
    switch (id & 0xFF) {
        case 0:
            return {"NONE", 1};
        case 1:
            return {"OCTETS", 1};
        case 2:
            return {"ASCII", 1};
        case 4:
            return {"UTF8", 4};
        case 21:
            return {"ISO8859_1", 1};
        case 53:
            return {"WIN1252", 1};
        default:
            return {"", 1};
    }
}

// Precision is fixed by the storage width, not by the declaration: SQL_LONG with scale -2 gives
// "NUMERIC(9,2)". Text length is bytes divided by the set's width, at least 1, so VARCHAR of 40
// bytes in UTF8 gives "VARCHAR(10) CHARACTER SET UTF8". Blobs, INT128 and newer types give empty.
std::string TypeName(const Field& f) {
    const auto numeric = [&](const char* whole, int precision) {
        return f.scale < 0
                   ? "NUMERIC(" + std::to_string(precision) + "," + std::to_string(-f.scale) + ")"
                   : std::string(whole);
    };
    switch (f.type) {
        case SQL_SHORT:
            return numeric("SMALLINT", 4);
        case SQL_LONG:
            return numeric("INTEGER", 9);
        case SQL_INT64:
            return numeric("BIGINT", 18);
        case SQL_FLOAT:
            return "FLOAT";
        case SQL_DOUBLE:
            return "DOUBLE PRECISION";
        case SQL_TYPE_DATE:
            return "DATE";
        case SQL_TYPE_TIME:
            return "TIME";
        case SQL_TIMESTAMP:
            return "TIMESTAMP";
        case SQL_BOOLEAN:
            return "BOOLEAN";
        case SQL_TEXT:
        case SQL_VARYING: {
            const auto [name, width] = CharsetOf(f.charset);
            if (*name == '\0') return {};
            return std::string(f.type == SQL_TEXT ? "CHAR(" : "VARCHAR(") +
                   std::to_string(std::max(1u, f.length / width)) + ") CHARACTER SET " + name;
        }
        default:
            return {};
    }
}

// The type as a message names it: its declaration when it has one, else its family.
std::string TypeLabel(const Field& f) {
    // Never empty, unlike TypeName, so error messages always name some type.
    if (std::string name = TypeName(f); !name.empty()) return name;
    switch (f.type) {
        case SQL_TEXT:
            return "CHAR";
        case SQL_VARYING:
            return "VARCHAR";
        case SQL_BLOB:
            return "BLOB SUB_TYPE " + std::to_string(f.subType);
        case SQL_NULL:
            return "NULL";
        case kSqlInt128:
            return f.scale < 0 ? "NUMERIC(38," + std::to_string(-f.scale) + ")" : "INT128";
        case kSqlDec16:
            return "DECFLOAT(16)";
        case kSqlDec34:
            return "DECFLOAT(34)";
        case kSqlTimeTz:
        case kSqlTimeTzEx:
            return "TIME WITH TIME ZONE";
        case kSqlTimestampTz:
        case kSqlTimestampTzEx:
            return "TIMESTAMP WITH TIME ZONE";
        default:
            return "type " + std::to_string(f.type);  // one this client does not know
    }
}

// A local date and time from its parts; fractions are ten-thousandths of a second.
[[maybe_unused]] platform::TDateTime LocalDateTime(unsigned y, unsigned mo, unsigned d, unsigned h,
                                                   unsigned mi, unsigned sec, unsigned frac) {
    // Builds milliseconds of the day, truncating the fraction to whole milliseconds. For example,
    // 10:30:00 with frac 5000 gives ((10*60+30)*60+0)*1000+500 = 37800500.
    const sys_days date{year{static_cast<int>(y)} / month{mo} / day{d}};
    return {date, static_cast<std::int32_t>(((h * 60 + mi) * 60 + sec) * 1000 + frac / 10)};
}

}  // namespace

// Execute encodes parameters into inBuf and then opens a cursor or executes. That fills outBuf,
// from which every reader decodes through the out fields.
struct Statement::Impl {
    explicit Impl(IMaster* m) : master(m), status(m) {}
    IMaster* master;
    Attachment::Impl* att = nullptr;  // borrowed: the attachment outlives its statements
    // Raises on any failed call made through &status, so the members below need no checks of their
    // own.
    Status status;
    FbRef<IStatement> stmt;
    FbRef<IMessageMetadata> inMeta, outMeta;
    std::vector<Field> in, out;
    std::vector<unsigned char> inBuf, outBuf;
    FbRef<IResultSet> cursor;
    // The transaction of the last execution, for blobs read afterwards; expired or null once
    // that transaction has ended.
    std::weak_ptr<ITransaction*> lastTra;
    // A row has been fetched (or returned by a statement without a cursor) and not passed:
    // without one every column reads as null.
    bool hasRow = false;
    // Why the last close of a cursor failed (a lost connection, say): the next execution reports
    // it rather than the client's complaint about a cursor it still thinks open.
    std::exception_ptr closeFailure;
    bool hasCursor = false;

    // Zero-fills the buffer to the message length, so every null flag starts at zero. FitTexts
    // calls this again after rebuilding the metadata, which discards the old inBuf. Encoding must
    // therefore come after it.
    void Describe(IMessageMetadata* meta, std::vector<Field>& fields,
                  std::vector<unsigned char>& buffer) {
        const unsigned count = meta->getCount(&status);
        fields.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            Field& f = fields[i];
            // An odd type number marks a nullable field. Clearing the low bit gives the type that
            // the switches compare against.
            f.type = meta->getType(&status, i) & ~1u;  // without the nullable flag
            f.subType = static_cast<unsigned>(meta->getSubType(&status, i));
            f.length = meta->getLength(&status, i);
            f.scale = meta->getScale(&status, i);
            f.charset = meta->getCharSet(&status, i);
            f.offset = meta->getOffset(&status, i);
            f.nullOffset = meta->getNullOffset(&status, i);
            const char* alias = meta->getAlias(&status, i);
            const char* relation = meta->getRelation(&status, i);
            const char* field = meta->getField(&status, i);
            f.name = alias ? alias : "";
            f.relation = relation ? relation : "";
            f.field = field ? field : "";
            f.kind = KindOf(f.type, f.subType, f.scale);
        }
        buffer.assign(meta->getMessageLength(&status), 0);
    }

    unsigned char* Data(std::vector<unsigned char>& buf, const Field& f) {
        return buf.data() + f.offset;
    }
    const unsigned char* Data(const Field& f) const { return outBuf.data() + f.offset; }

    [[noreturn]] void CannotConvert(unsigned i, const Value& v) const {
        throw EDatabaseError("Parameter " + std::to_string(i + 1) + ": cannot convert " +
                             KindName(v.kind) + " value to type " + TypeLabel(in[i]));
    }

    // The value as the unscaled digits of a column of that scale (0 for whole numbers).
    std::int64_t ToScaled(unsigned i, const Value& v, int scale) const {
        // Int and Bool values become whole numbers through IntegerOf and are then scaled exactly.
        if (v.kind == Value::Kind::Int || v.kind == Value::Kind::Bool)
            return ScaleUp(*IntegerOf(v), scale, i);
        // A decimal with no more digits than the column's scale is scaled exactly. For example,
        // 12.5 (125, scale -1) into scale -3 goes through ScaleUp with -2 and gives 12500.
        if (v.kind == Value::Kind::Decimal && v.scale >= scale)
            return ScaleUp(v.i, scale - v.scale, i);
        // Everything else goes through a double and is rounded half to even. For example, 1.2345
        // (12345, scale -4) into scale -2 gives 123.
        const std::optional<double> d = NumberOf(v);
        if (!d) CannotConvert(i, v);
        const double r = platform::RoundHalfEven(*d * PowerOfTen(-scale));
        // The bound sits just under the int64 limit. A NaN fails the comparison and is refused as
        // well.
        if (!(std::fabs(r) < 9.2e18))
            throw EDatabaseError("Parameter " + std::to_string(i + 1) + ": arithmetic overflow");
        return static_cast<std::int64_t>(r);
    }

    double ToDouble(unsigned i, const Value& v) const {
        if (auto d = NumberOf(v)) return *d;
        CannotConvert(i, v);
    }

    platform::TDateTime ToDateTime(unsigned i, const Value& v) const {
        if (auto d = DateTimeOf(v)) return *d;
        CannotConvert(i, v);
    }

    // Widens text parameters whose value is longer than the described length.
    void FitTexts(std::span<const Value* const> values) {
        // The needed length is the value's byte count for Text. Other kinds reserve 32 bytes for
        // their text form. Widened markers become VARYING, and the rebuilt inMeta is kept for
        // later executions, so lengths only grow.
        std::vector<std::pair<unsigned, unsigned>> wider;
        for (unsigned i = 0; i < in.size(); ++i) {
            const Field& f = in[i];
            if (f.type != SQL_TEXT && f.type != SQL_VARYING) continue;
            // Null values need no room and never cause a widening.
            if (values[i]->IsNull()) continue;
            const std::size_t need =
                values[i]->kind == Value::Kind::Text ? values[i]->s.size() : 32;
            if (need > f.length) wider.emplace_back(i, static_cast<unsigned>(need));
        }
        if (wider.empty()) return;
        FbRef<IMetadataBuilder> builder(inMeta->getBuilder(&status));
        for (const auto& [i, length] : wider) {
            builder->setType(&status, i, SQL_VARYING);
            builder->setLength(&status, i, length);
        }
        inMeta.reset(builder->getMetadata(&status));
        Describe(inMeta.get(), in, inBuf);
    }

    // An integer of the message's width, refused when the value does not fit.
    template <class T>
    static void StoreInteger(unsigned char* p, unsigned i, std::int64_t x) {
        // Checks the range against the message's width before narrowing. memcpy avoids an
        // unaligned store into the buffer.
        if (x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max())
            throw EDatabaseError("Parameter " + std::to_string(i + 1) + ": arithmetic overflow");
        const auto stored = static_cast<T>(x);
        std::memcpy(p, &stored, sizeof stored);
    }

    void Encode(unsigned i, const Value& v, ITransaction* tra) {
        const Field& f = in[i];
        // The flag is written for every parameter before anything else: -1 for null, 0 otherwise.
        auto* nullFlag = reinterpret_cast<short*>(inBuf.data() + f.nullOffset);
        *nullFlag = v.IsNull() ? -1 : 0;
        // A marker of type SQL_NULL carries only its flag, never data.
        if (v.IsNull() || f.type == SQL_NULL) return;
        unsigned char* p = Data(inBuf, f);
        switch (f.type) {
            case SQL_SHORT:
                StoreInteger<std::int16_t>(p, i, ToScaled(i, v, f.scale));
                break;
            case SQL_LONG:
                StoreInteger<std::int32_t>(p, i, ToScaled(i, v, f.scale));
                break;
            case SQL_INT64:
                StoreInteger<std::int64_t>(p, i, ToScaled(i, v, f.scale));
                break;
            case SQL_FLOAT: {
                const auto x = static_cast<float>(ToDouble(i, v));
                std::memcpy(p, &x, sizeof x);
                break;
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                const double x = ToDouble(i, v);
                std::memcpy(p, &x, sizeof x);
                break;
            }
            case SQL_BOOLEAN: {
                const std::optional<bool> b = BooleanOf(v);
                if (!b) CannotConvert(i, v);
                *p = *b ? 1 : 0;
                break;
            }
            case SQL_TYPE_DATE: {
                // Days counted from kEpoch, so 18 November 1858 stores 1.
                const ISC_DATE d = static_cast<ISC_DATE>((ToDateTime(i, v).Date - kEpoch).count());
                std::memcpy(p, &d, sizeof d);
                break;
            }
            case SQL_TYPE_TIME: {
                // Milliseconds times ten gives the ten-thousandths that ISC_TIME counts.
                const ISC_TIME t = static_cast<ISC_TIME>(ToDateTime(i, v).MSecOfDay) * 10u;
                std::memcpy(p, &t, sizeof t);
                break;
            }
            case SQL_TIMESTAMP: {
                const platform::TDateTime dt = ToDateTime(i, v);
                ISC_TIMESTAMP ts{static_cast<ISC_DATE>((dt.Date - kEpoch).count()),
                                 static_cast<ISC_TIME>(dt.MSecOfDay) * 10u};
                std::memcpy(p, &ts, sizeof ts);
                break;
            }
            case SQL_TEXT:
            case SQL_VARYING: {
                const std::string text = EngineText(v);
                if (f.type == SQL_VARYING) {
                    // VARYING data is a two-byte length followed by the bytes.
                    const auto n = static_cast<std::uint16_t>(text.size());
                    std::memcpy(p, &n, sizeof n);
                    std::memcpy(p + sizeof n, text.data(), text.size());
                } else {
                    std::memcpy(p, text.data(), text.size());
                    // CHAR data is padded with blanks to the field's full length.
                    std::memset(p + text.size(), ' ', f.length - text.size());
                }
                break;
            }
            // The blob is created in the execution's transaction, written in segments of at most
            // 32768 bytes and closed, and its id goes into the message. On success close frees the
            // interface, hence the release. If any call raises, the FbRef drops the reference.
            case SQL_BLOB: {
                const std::string bytes = EngineText(v);
                ISC_QUAD id{};
                FbRef<IBlob> blob(att->att->createBlob(&status, tra, &id, 0, nullptr));
                for (std::size_t k = 0; k < bytes.size(); k += 32768) {
                    const auto n =
                        static_cast<unsigned>(std::min<std::size_t>(32768, bytes.size() - k));
                    blob->putSegment(&status, n, bytes.data() + k);
                }
                blob->close(&status);
                blob.release();
                std::memcpy(p, &id, sizeof id);
                break;
            }
            default:
                CannotConvert(i, v);
        }
    }

    // Every column accessor goes through here, so an index out of range throws rather than reading
    // past out.
    const Field& Out(unsigned i) const {
        if (i >= out.size()) throw EDatabaseError("Column index out of range");
        return out[i];
    }

    // Without a current row every column reads as null. Otherwise any nonzero flag means null.
    bool IsNull(unsigned i) const {
        const Field& f = Out(i);
        return !hasRow || *reinterpret_cast<const short*>(outBuf.data() + f.nullOffset) != 0;
    }

    // The width comes from the type: SMALLINT reads 2 bytes, INTEGER 4, and anything else 8. It is
    // used only for integer and decimal kinds that are not INT128.
    std::int64_t RawInt(const Field& f) const {
        const unsigned char* p = Data(f);
        switch (f.type) {
            case SQL_SHORT: {
                std::int16_t s;
                std::memcpy(&s, p, sizeof s);
                return s;
            }
            case SQL_LONG: {
                std::int32_t l;
                std::memcpy(&l, p, sizeof l);
                return l;
            }
            default: {
                std::int64_t x;
                std::memcpy(&x, p, sizeof x);
                return x;
            }
        }
    }

    [[noreturn]] void CannotRead(unsigned i, const std::string& why) const {
        throw EDatabaseError("Column " + out[i].name + ": a value of type " + TypeLabel(out[i]) +
                             " " + why);
    }

    // A 128-bit integer, exact while it fits the 64 bits every value of the program has; beyond
    // them it is the overflow an engine computing in 64 bits would have raised.
    void ReadInt128(unsigned i, Value& v) const {
        // __extension__ keeps pedantic builds from warning about the compiler's __int128 type.
        __extension__ using Int128 = __int128;
        Int128 x;
        std::memcpy(&x, Data(out[i]), sizeof x);
        if (x < std::numeric_limits<std::int64_t>::min() ||
            x > std::numeric_limits<std::int64_t>::max())
            CannotRead(i, "does not fit in 64 bits: arithmetic overflow");
        const auto narrow = static_cast<std::int64_t>(x);
        // A scaled INT128, such as NUMERIC(38,2), keeps its scale as a Decimal.
        if (out[i].scale < 0) return v.SetDecimal(narrow, out[i].scale);
        v.SetInt(narrow);
    }

    // The types of newer engines that a newer client hands over as they are: decimal floats
    // read exactly (as a decimal when their digits fit, refused otherwise), times with a time
    // zone as the local time of their zone. Any other type is refused by name: a value is never
    // read as another.
    void ReadNewer(unsigned i, [[maybe_unused]] Value& v) const {
#if FB_API_VER >= 40
        const Field& f = out[i];
        const unsigned char* p = Data(f);
        // A local Status is used because this const reader cannot pass the shared member to calls.
        Status st(master);
        IUtil* util = master->getUtilInterface();
        switch (f.type) {
            case kSqlDec16:
            case kSqlDec34: {
                // The buffer is sized for the 34-digit form, which also holds the 16-digit one.
                char text[IDecFloat34::STRING_SIZE] = {};
                if (f.type == kSqlDec16)
                    util->getDecFloat16(&st)->toString(&st, reinterpret_cast<const FB_DEC16*>(p),
                                                       sizeof text, text);
                else
                    util->getDecFloat34(&st)->toString(&st, reinterpret_cast<const FB_DEC34*>(p),
                                                       sizeof text, text);
                // Yields the unscaled digits and the scale, or nothing when they do not fit 64
                // bits.
                const auto exact = ExactDecimalOf(text);  // Values.h
                if (!exact) CannotRead(i, "cannot be read exactly: " + std::string(text));
                return v.SetDecimal(exact->first, exact->second);
            }
            case kSqlTimestampTz:
            case kSqlTimestampTzEx: {
                unsigned y, mo, d, h, mi, sec, frac;
                // A zone buffer of length 0 asks for no zone name; only the local parts are
                // wanted.
                util->decodeTimeStampTz(&st, reinterpret_cast<const ISC_TIMESTAMP_TZ*>(p), &y, &mo,
                                        &d, &h, &mi, &sec, &frac, 0, nullptr);
                return v.SetDateTime(LocalDateTime(y, mo, d, h, mi, sec, frac));
            }
            case kSqlTimeTz:
            case kSqlTimeTzEx: {
                unsigned h, mi, sec, frac;
                util->decodeTimeTz(&st, reinterpret_cast<const ISC_TIME_TZ*>(p), &h, &mi, &sec,
                                   &frac, 0, nullptr);
                // Placed on the epoch date, as the plain Time reading does.
                return v.SetTime(LocalDateTime(1858, 11, 17, h, mi, sec, frac));
            }
            default:
                break;
        }
#endif
        // Reached in builds whose headers predate API 40, and for any type not matched above.
        CannotRead(i, "cannot be read by this program");
    }

    // A blob id is usable only within its transaction. An expired weak pointer, or one nulled by
    // End, means the handle may have been freed, so this throws instead of using it.
    std::string ReadBlob(const Field& f) const {
        ISC_QUAD id;
        std::memcpy(&id, Data(f), sizeof id);
        const std::shared_ptr<ITransaction*> tra = lastTra.lock();
        if (!tra || *tra == nullptr)
            throw EDatabaseError("Cannot read a blob: the transaction it was read in has ended");
        Status st(master);
        FbRef<IBlob> blob(att->att->openBlob(&st, *tra, &id, 0, nullptr));
        std::string bytes;
        char chunk[32768];
        for (;;) {
            unsigned n = 0;
            // Each call appends the n bytes it got, partial segments included. It stops only at
            // RESULT_NO_DATA, while a failure raises through st.
            const int r = blob->getSegment(&st, sizeof chunk, chunk, &n);
            bytes.append(chunk, n);
            if (r == IStatus::RESULT_NO_DATA) break;
        }
        blob->close(&st);
        blob.release();
        return bytes;
    }
};

// Prepares in dialect 3 with the metadata fetched along, then lays out both messages once. The
// transaction is used only to prepare; each Execute names its own. A failure throws here, and
// impl_ frees what was built.
Statement::Statement(Attachment& attachment, Transaction& transaction, std::string_view sql)
    : impl_(std::make_unique<Impl>(attachment.impl().master)) {
    Impl& d = *impl_;
    d.att = &attachment.impl();
    const std::string text(sql);
    d.stmt.reset(d.att->att->prepare(&d.status, transaction.impl().tra.get(), 0, text.c_str(),
                                     SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA));
    ++Stats().Prepares;
    d.hasCursor = (d.stmt->getFlags(&d.status) & IStatement::FLAG_HAS_CURSOR) != 0;
    d.inMeta.reset(d.stmt->getInputMetadata(&d.status));
    d.outMeta.reset(d.stmt->getOutputMetadata(&d.status));
    d.Describe(d.inMeta.get(), d.in, d.inBuf);
    d.Describe(d.outMeta.get(), d.out, d.outBuf);
}

// The cursor is closed before the statement is freed. If free fails, release is skipped, and the
// FbRef destructor then drops the reference.
Statement::~Statement() {
    CloseCursor();
    Impl& d = *impl_;
    if (!d.stmt) return;
    QuietStatus st(d.master);
    d.stmt->free(&st);
    if (!st.Failed()) d.stmt.release();
}

bool Statement::HasCursor() const noexcept {
    return impl_->hasCursor;
}
unsigned Statement::InputCount() const noexcept {
    return static_cast<unsigned>(impl_->in.size());
}
bool Statement::CursorOpen() const noexcept {
    return static_cast<bool>(impl_->cursor);
}

// Runs in a fixed order: count check, closing any previous cursor, reporting a stored close
// failure, widening texts, encoding, then opening or executing. lastTra and hasRow change only
// after the server call has succeeded.
void Statement::Execute(Transaction& transaction, std::span<const Value* const> values) {
    Impl& d = *impl_;
    if (values.size() != d.in.size())
        throw EDatabaseError("The statement takes " + std::to_string(d.in.size()) +
                             " parameters, " + std::to_string(values.size()) + " given");
    CloseCursor();
    // The exchange clears the stored failure, so it is reported once only.
    if (d.closeFailure) std::rethrow_exception(std::exchange(d.closeFailure, nullptr));
    ITransaction* tra = transaction.impl().tra.get();
    d.FitTexts(values);
    for (unsigned i = 0; i < d.in.size(); ++i) d.Encode(i, *values[i], tra);
    if (d.hasCursor) {
        d.cursor.reset(
            d.stmt->openCursor(&d.status, tra, d.inMeta.get(), d.inBuf.data(), d.outMeta.get(), 0));
    } else {
        d.stmt->execute(&d.status, tra, d.inMeta.get(), d.inBuf.data(), d.outMeta.get(),
                        d.outBuf.data());
    }
    d.lastTra = transaction.impl().current;
    // A statement without a cursor has its outputs in outBuf at once, so they read as a row.
    d.hasRow = !d.hasCursor;
    ++Stats().Executes;
}

bool Statement::Fetch() {
    Impl& d = *impl_;
    // With no cursor open, for example before Execute or after CloseCursor, there is nothing to
    // fetch.
    if (!d.cursor) return false;
    // Cleared first so that a raising fetch leaves no stale row readable.
    d.hasRow = false;
    const int r = d.cursor->fetchNext(&d.status, d.outBuf.data());
    ++Stats().Fetches;
    // Only RESULT_OK is a row; RESULT_NO_DATA ends the set with false.
    d.hasRow = r == IStatus::RESULT_OK;
    return d.hasRow;
}

// Cannot throw, so a failure is turned into an exception_ptr through Raise and kept for the next
// Execute. The reference is dropped with reset because the failed close did not free the
// interface. A successful close did free it, hence release.
void Statement::CloseCursor() noexcept {
    Impl& d = *impl_;
    if (!d.cursor) return;
    d.hasRow = false;
    QuietStatus st(d.master);
    d.cursor->close(&st);
    if (st.Failed()) {
        try {
            Raise(d.master, st.Raw());
        } catch (...) {
            d.closeFailure = std::current_exception();
        }
        d.cursor.reset();
    } else {
        d.cursor.release();
    }
}

std::string Statement::Plan() {
    Impl& d = *impl_;
    // false asks the server for its plain plan text rather than the detailed form.
    const char* plan = d.stmt->getPlan(&d.status, false);
    return plan ? plan : "";
}

std::string Statement::InputTypeName(unsigned i) const {
    if (i >= impl_->in.size()) throw EDatabaseError("Parameter index out of range");
    return TypeName(impl_->in[i]);
}

std::string Statement::ColumnTypeName(unsigned i) const {
    return TypeName(impl_->Out(i));
}

unsigned Statement::ColumnCount() const noexcept {
    return static_cast<unsigned>(impl_->out.size());
}
const std::string& Statement::ColumnName(unsigned i) const {
    return impl_->Out(i).name;
}
const std::string& Statement::ColumnRelation(unsigned i) const {
    return impl_->Out(i).relation;
}
const std::string& Statement::ColumnField(unsigned i) const {
    return impl_->Out(i).field;
}
ColumnType Statement::Type(unsigned i) const {
    return impl_->Out(i).kind;
}
int Statement::Scale(unsigned i) const {
    return impl_->Out(i).scale;
}
bool Statement::IsNull(unsigned i) const {
    return impl_->IsNull(i);
}

// Each short reader decodes through GetValue and applies the Values.h rules to the result.
std::optional<std::int64_t> Statement::GetInt64(unsigned i) const {
    return ReadLargeInt(GetValue(i));
}

std::optional<double> Statement::GetDouble(unsigned i) const {
    return ReadFloat(GetValue(i));
}

std::optional<std::string> Statement::GetString(unsigned i) const {
    return ReadString(GetValue(i));
}

std::optional<bool> Statement::GetBool(unsigned i) const {
    return ReadBoolean(GetValue(i));
}

std::optional<platform::TDateTime> Statement::GetDateTime(unsigned i) const {
    return ReadDateTime(GetValue(i));
}

Value Statement::GetValue(unsigned i) const {
    Value v;
    GetValue(i, v);
    return v;
}

void Statement::GetValue(unsigned i, Value& v) const {
    const Impl& d = *impl_;
    const Field& f = d.Out(i);
    // Null columns, or reads made with no current row, give a Null value and skip decoding.
    if (d.IsNull(i)) return v.SetNull();
    const unsigned char* p = d.Data(f);
    switch (f.kind) {
        case ColumnType::SmallInt:
        case ColumnType::Integer:
        case ColumnType::BigInt:
            // INT128 is checked before RawInt, which would read only 8 of its 16 bytes.
            if (f.type == kSqlInt128) return d.ReadInt128(i, v);
            return v.SetInt(d.RawInt(f));
        case ColumnType::Decimal:
            if (f.type == kSqlInt128) return d.ReadInt128(i, v);
            return v.SetDecimal(d.RawInt(f), f.scale);
        case ColumnType::Float: {
            float x;
            std::memcpy(&x, p, sizeof x);
            return v.SetFloat(x);
        }
        case ColumnType::Double: {
            double x;
            std::memcpy(&x, p, sizeof x);
            return v.SetFloat(x);
        }
        case ColumnType::Boolean:
            return v.SetBool(*p != 0);
        case ColumnType::Date: {
            ISC_DATE x;
            std::memcpy(&x, p, sizeof x);
            return v.SetDate(kEpoch + days{x});
        }
        case ColumnType::Time: {
            ISC_TIME t;
            std::memcpy(&t, p, sizeof t);
            // ISC_TIME counts ten-thousandths, so dividing by ten truncates to milliseconds. The
            // date part is the epoch.
            return v.SetTime({kEpoch, static_cast<std::int32_t>(t / 10)});
        }
        case ColumnType::Timestamp: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            return v.SetDateTime({kEpoch + days{ts.timestamp_date},
                                  static_cast<std::int32_t>(ts.timestamp_time / 10)});
        }
        case ColumnType::Text: {
            if (f.type == SQL_VARYING) {
                std::uint16_t n;
                std::memcpy(&n, p, sizeof n);
                // Only the prefixed length counts; bytes after it in the field are not part of the
                // value.
                return v.SetText(std::string_view(reinterpret_cast<const char*>(p) + sizeof n, n));
            }
            std::string_view text(reinterpret_cast<const char*>(p), f.length);
            // Fixed-length text comes padded with blanks; they are not part of the value.
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
            return v.SetText(text);
        }
        case ColumnType::TextBlob:
        case ColumnType::Blob:
            // Both blob kinds come back as their raw bytes in a Text value.
            return v.SetText(d.ReadBlob(f));
        case ColumnType::Null:
            return v.SetNull();
        default:
            // Kinds not matched above, the newer engines' types among them, are left to ReadNewer,
            // which reads them or refuses.
            return d.ReadNewer(i, v);
    }
}

}  // namespace orbisal::db::firebird
