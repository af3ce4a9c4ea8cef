/*
 * Reads telegram hypocentre coordinates into numbers and a display text, and measures great-circle
 * distances between two points.
 */
#include "feed/coordinate.h"

#include <QRegularExpression>

#include <cmath>

namespace {

QString Hemisphere(const QString &sign, const QString &digits, QChar plus, QChar minus)
{
    // The digits keep their written form and only the sign becomes a letter: "-" and "33.1" with
    // N/S give "33.1S".
    return digits + (sign == QLatin1String("-") ? minus : plus);
}

} // namespace

std::optional<HypocenterPosition> ParseCoordinate(const QString &text)
{
    // A sign and digits for latitude, then for longitude, an optional signed height in metres and
    // a closing slash; e.g. "+37.5+137.2-10000/" gives 37.5, 137.2 and "37.5N 137.2E".
    static const QRegularExpression form(
        QStringLiteral(R"(^([+-])(\d+(?:\.\d+)?)([+-])(\d+(?:\.\d+)?)(?:([+-]\d+(?:\.\d+)?))?/$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    HypocenterPosition p;
    p.Latitude = (m.captured(1) + m.captured(2)).toDouble();
    p.Longitude = (m.captured(3) + m.captured(4)).toDouble();
    // Values out of range mean no position at all; they are not clamped.
    if (std::fabs(p.Latitude) > 90 || std::fabs(p.Longitude) > 180)
        return std::nullopt;
    p.Text = Hemisphere(m.captured(1), m.captured(2), QLatin1Char('N'), QLatin1Char('S')) + QLatin1Char(' ')
             + Hemisphere(m.captured(3), m.captured(4), QLatin1Char('E'), QLatin1Char('W'));
    if (m.hasCaptured(5)) {
        // A height above sea level is no depth below it.
        const double depthKm = -m.captured(5).toDouble() / 1000.0;
        p.DepthKm = depthKm > 0 ? int(std::lround(depthKm)) : 0;
    }
    return p;
}

double GreatCircleKm(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double radiusKm = 6371.0;
    constexpr double perDegree = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * perDegree;
    const double dLon = (lon2 - lon1) * perDegree;
    const double a = std::pow(std::sin(dLat / 2), 2)
                     + std::cos(lat1 * perDegree) * std::cos(lat2 * perDegree) * std::pow(std::sin(dLon / 2), 2);
    return 2 * radiusKm * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}
