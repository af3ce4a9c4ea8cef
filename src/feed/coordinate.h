#pragma once
#include <QString>

#include <optional>

// A hypocentre position in the telegrams' form "+37.5+137.2-10000/": latitude and
// longitude in decimal degrees, then optionally the height in metres (negative below
// sea level).
struct HypocenterPosition
{
    double Latitude = 0;
    double Longitude = 0;
    QString Text;  // "37.5N 137.2E": the degrees as written, "S"/"W" for negative values
    std::optional<int> DepthKm;
};

// Nothing when the text is empty ("震源要素不明") or not of that form.
std::optional<HypocenterPosition> ParseCoordinate(const QString &text);

// Great-circle distance in km on a sphere of radius 6371 km (haversine).
double GreatCircleKm(double lat1, double lon1, double lat2, double lon2);
