// The game object of one table. Only the part that tiles consult lives here so far.
#pragma once

class CMahJongObj {
public:
    CMahJongObj() = default;
    virtual ~CMahJongObj() = default;
    CMahJongObj(const CMahJongObj&) = delete;
    CMahJongObj& operator=(const CMahJongObj&) = delete;

    int m_nWildCode = 0; // code of the wild tile's kind, 0 for none
};
