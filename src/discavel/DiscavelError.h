#pragma once
#include "discavel/DiscavelExport.h"
#include <QString>
#include <stdexcept>

// The one way cDiscavel's members report a failure to their caller: an exception
// carrying a number and a text (events report the rip's failures instead).
//   6  "Overflow"                        ConvertTo outside the 16-bit range
//   9  "Subscript out of range"          TrackLength / TrackType of a track not on the disc
//   91 "Object not set: call Init first" a member that needs Init before it
//   92 "No table of contents ..."        no drive selected, no readable disc or no drive access
class DISCAVEL_EXPORT DiscavelError : public std::runtime_error {
public:
    DiscavelError(int number, const QString &description);
    ~DiscavelError() override;

    int Number() const { return m_number; }
    QString Description() const { return m_description; }

    enum : int { Overflow = 6, SubscriptOutOfRange = 9, NotInitialised = 91, NoTableOfContents = 92 };

private:
    int m_number;
    QString m_description;
};
