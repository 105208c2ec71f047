/*
 * Turns the names peers chose into a list whose entries all differ by comparison key.
 * displayNames() walks the roster once, cleans each name with cleanPlayerName() and tests
 * candidates through nameKey(), which cleans its input again before folding it. Keys are only
 * compared; what is shown is the cleaned text, a placeholder or a suffixed form. The one shared
 * object is the ICU checker, opened on first use and only read afterwards.
 */
#include "net/playernames.h"

#include "net/gamemessages.h"

#include <QSet>

#include <unicode/uchar.h>
#include <unicode/uspoof.h>

#include <memory>

namespace pm::net {
namespace {

bool neverShown(char32_t c)
{
    // Unassigned is judged by the linked ICU's own Unicode data, so characters newer than that
    // data are dropped too.
    return u_iscntrl(UChar32(c)) || u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)
        || u_hasBinaryProperty(UChar32(c), UCHAR_BIDI_CONTROL) || u_charType(UChar32(c)) == U_FORMAT_CHAR
        || u_charType(UChar32(c)) == U_LINE_SEPARATOR || u_charType(UChar32(c)) == U_PARAGRAPH_SEPARATOR
        || u_charType(UChar32(c)) == U_UNASSIGNED || u_charType(UChar32(c)) == U_PRIVATE_USE_CHAR
        || u_charType(UChar32(c)) == U_SURROGATE;
}

// Cut to the cap without halving a surrogate pair.
QString capped(const QString& s, qsizetype cap)
{
    qsizetype keep = std::min(s.size(), cap);
    // With a cap of 3, "ab" plus an emoji is 4 units: the cut would fall after the emoji's first
    // half, so 2 are kept.
    if (keep < s.size() && keep > 0 && s[keep - 1].isHighSurrogate())
        --keep;
    return s.left(keep);
}

struct SpoofChecker {
    USpoofChecker* checker = nullptr;
    SpoofChecker()
    {
        UErrorCode status = U_ZERO_ERROR;
        checker = uspoof_open(&status);
        if (U_FAILURE(status))
            checker = nullptr;
    }
    ~SpoofChecker()
    {
        if (checker)
            uspoof_close(checker);
    }
    QString skeleton(const QString& s) const
    {
        // If ICU failed to open, the text comes back as it is and names are compared by case
        // alone.
        if (!checker || s.isEmpty())
            return s;
        UErrorCode status = U_ZERO_ERROR;
        const auto* in = reinterpret_cast<const UChar*>(s.utf16());
        QString out(s.size() * 4 + 8, Qt::Uninitialized);
        int32_t n = uspoof_getSkeleton(checker, 0, in, int32_t(s.size()), reinterpret_cast<UChar*>(out.data()),
                                       int32_t(out.size()), &status);
        // On overflow ICU still returns the length it needs, so the second call fits.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            status = U_ZERO_ERROR;
            out.resize(n);
            n = uspoof_getSkeleton(checker, 0, in, int32_t(s.size()), reinterpret_cast<UChar*>(out.data()),
                                   int32_t(out.size()), &status);
        }
        if (U_FAILURE(status))
            return s;
        out.truncate(n);
        return out;
    }
};

const SpoofChecker& spoofChecker()
{
    // Built once per process from ICU's own immutable data; it holds no
    // state of the game.
    static const SpoofChecker checker;
    return checker;
}

} // namespace

QString cleanPlayerName(const QString& name)
{
    QString out;
    bool space = false;
    for (char32_t c : name.toUcs4()) {
        // Any white space (a tab too) is a space; what never shows, nothing.
        if (u_isUWhiteSpace(UChar32(c))) {
            space = true;
            continue;
        }
        // Tabs and line separators would match here as well, so white space must be tested first
        // or "a", tab, "b" would become "ab".
        if (neverShown(c))
            continue;
        // A space is written only once a visible character follows, which drops leading and
        // trailing runs.
        if (space && !out.isEmpty())
            out += QLatin1Char(' ');
        space = false;
        out += QString::fromUcs4(&c, 1);
    }
    return capped(out, kMaxNameUnits);
}

QString nameKey(const QString& name)
{
    const SpoofChecker& sc = spoofChecker();
    // Look-alikes in the case written ("I" reads as "l"), then case, then
    // look-alikes of the folded letters ("Α" folds to "α", which reads as
    // "a"), then case again.
    const QString once = sc.skeleton(cleanPlayerName(name)).toCaseFolded();
    return sc.skeleton(once).toCaseFolded();
}

bool namesConfusable(const QString& a, const QString& b)
{
    return nameKey(a) == nameKey(b);
}

QStringList displayNames(const QStringList& namesInJoinOrder)
{
    static const QString kReader = QStringLiteral("You");
    QSet<QString> taken{nameKey(kReader)};
    QStringList shown;
    for (int i = 0; i < namesInJoinOrder.size(); ++i) {
        QString base = cleanPlayerName(namesInJoinOrder[i]);
        if (base.isEmpty() || nameKey(base) == nameKey(kReader))
            base = QStringLiteral("Player %1").arg(i + 1);
        QString name = base;
        // Each try starts from base, not from the last try: "Anna", "anna", "Anna" become "Anna",
        // "anna (2)", "Anna (3)". The base is shortened to leave room for the suffix.
        for (int k = 2; taken.contains(nameKey(name)); ++k) {
            const QString suffix = QStringLiteral(" (%1)").arg(k);
            name = capped(base, kMaxNameUnits - suffix.size()).trimmed() + suffix;
        }
        // The suffixed form is taken too, so a later player who typed "Anna (2)" gets "Anna (2)
        // (2)".
        taken.insert(nameKey(name));
        shown << name;
    }
    return shown;
}

} // namespace pm::net
