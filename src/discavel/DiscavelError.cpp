/*
 * Defines both classes' virtual destructors out of line, which gives their vtables and type
 * information one home.
 */
#include "discavel/DiscavelError.h"
#include "discavel/IDSPCallback.h"

DiscavelError::DiscavelError(int number, const QString &description)
    : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
{
}

DiscavelError::~DiscavelError() = default;

IDSPCallback::~IDSPCallback() = default;
