#pragma once

#include <QVariant>

// Binds one typed field to the variant type system, so that a table can read and write fields of
// different types alike. The bound field's type is the type every conversion aims at.
class QPointerVariant
{
public:
    explicit QPointerVariant(bool *field);
    explicit QPointerVariant(int *field);
    explicit QPointerVariant(double *field);

    // Throws std::runtime_error, leaving the field unchanged, when value cannot be converted.
    void setValue(const QVariant &value);
    QVariant value() const;

private:
    void *ptr;
    QVariant variant;
};
