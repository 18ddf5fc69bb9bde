#include "qpointervariant.h"

#include <stdexcept>

// Only the variant's type matters; the field may not hold a value yet, so it is not read here.
QPointerVariant::QPointerVariant(bool *field) : ptr(field), variant(false)
{}

QPointerVariant::QPointerVariant(int *field) : ptr(field), variant(0)
{}

QPointerVariant::QPointerVariant(double *field) : ptr(field), variant(0.0)
{}

void QPointerVariant::setValue(const QVariant &value)
{
    const int type = variant.userType();
    if (!value.canConvert(type)) {
        throw std::runtime_error("Unable to convert QVariant to requested type");
    }
    variant = value;
    // A text that does not read as the type still converts, to the type's null value.
    variant.convert(type);
    QMetaType::construct(type, ptr, variant.constData());
}

QVariant QPointerVariant::value() const
{
    return QVariant(variant.userType(), ptr);
}
