#include "halvo_base/text/yaml_scalars.h"

#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace halvo_base {

bool isYamlCoreNull(const QString &text)
{
    return text.isEmpty() || text == u"~" || text == u"null" || text == u"Null" || text == u"NULL";
}

std::optional<bool> yamlCoreBool(const QString &text)
{
    static const QStringList yes{u"true"_qs, u"True"_qs, u"TRUE"_qs};
    static const QStringList no{u"false"_qs, u"False"_qs, u"FALSE"_qs};
    if (yes.contains(text))
        return true;
    if (no.contains(text))
        return false;
    return std::nullopt;
}

std::optional<qint64> yamlCoreInt(const QString &text)
{
    static const QRegularExpression decimal(u"^[-+]?[0-9]+$"_qs);
    static const QRegularExpression octal(u"^0o[0-7]+$"_qs);
    static const QRegularExpression hex(u"^0x[0-9a-fA-F]+$"_qs);
    bool ok = false;
    qint64 value = 0;
    if (decimal.match(text).hasMatch())
        value = text.toLongLong(&ok, 10);
    else if (octal.match(text).hasMatch())
        value = text.mid(2).toLongLong(&ok, 8);
    else if (hex.match(text).hasMatch())
        value = text.mid(2).toLongLong(&ok, 16);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<double> yamlCoreReal(const QString &text)
{
    static const QRegularExpression real(u"^[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?$"_qs);
    if (real.match(text).hasMatch()) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok)
            return value;
    }
    if (text == u".inf" || text == u".Inf" || text == u".INF" || text == u"+.inf" || text == u"+.Inf"
        || text == u"+.INF")
        return std::numeric_limits<double>::infinity();
    if (text == u"-.inf" || text == u"-.Inf" || text == u"-.INF")
        return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

} // namespace halvo_base
