/*
 * Checks the registry that maps class ids to factories, and the argument values passed to Invoke.
 * A small adding control is registered, created, called, made to fail, replaced and removed, in an
 * order where each step relies on the one before.
 */
#include "host/com/dispatch.h"

#include <gtest/gtest.h>

namespace {

class Answering : public host::IControlDispatch {
public:
    BOOL Invoke(DISPID id, WORD, const std::vector<host::DispArg>& args, host::DispArg* result) override
    {
        // Count and kinds are checked before args is indexed. A refused call leaves the result
        // untouched.
        if (id != 1 || !host::ArgsAre(args, { host::DispArg::kI4, host::DispArg::kStr }))
            return FALSE;
        *result = host::DispArg::I4(args[0].nValue + static_cast<LONG>(args[1].str.size()));
        return TRUE;
    }
};

std::unique_ptr<host::IControlDispatch> MakeAnswering(const host::ControlCreateParams&)
{
    return std::make_unique<Answering>();
}

std::unique_ptr<host::IControlDispatch> MakeNothing(const host::ControlCreateParams&) { return nullptr; }

TEST(ComDispatchTest, ClassesByIdAndCreationFailures)
{
    const char* id = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    EXPECT_EQ(host::CreateControl(id, {}), nullptr);
    // The id matches without braces and in lower case. Registering returns the factory it
    // replaces, null at first.
    EXPECT_EQ(host::RegisterControlClass("01234567-89ab-cdef-0123-456789abcdef", &MakeAnswering), nullptr);
    auto control = host::CreateControl(id, {});
    ASSERT_NE(control, nullptr);
    host::DispArg result;
    EXPECT_TRUE(control->Invoke(1, DISPATCH_METHOD, { host::DispArg::I4(40), host::DispArg::Str("ab") }, &result));
    // 40 plus the two characters of "ab".
    EXPECT_EQ(result.nValue, 42);
    EXPECT_FALSE(control->Invoke(1, DISPATCH_METHOD, { host::DispArg::I4(40) }, &result));
    EXPECT_FALSE(control->Invoke(2, DISPATCH_METHOD, {}, &result));

    host::FailControlCreation(id, true);
    EXPECT_EQ(host::CreateControl(id, {}), nullptr);
    host::FailControlCreation(id, false);
    EXPECT_NE(host::CreateControl(id, {}), nullptr);

    // A factory may return null, which reaches the caller. Registering null then removes the
    // class.
    EXPECT_EQ(host::RegisterControlClass(id, &MakeNothing), &MakeAnswering);
    EXPECT_EQ(host::CreateControl(id, {}), nullptr);
    host::RegisterControlClass(id, nullptr);
    EXPECT_EQ(host::CreateControl(id, {}), nullptr);
}

TEST(ComDispatchTest, NullStringIsNone)
{
    EXPECT_TRUE(host::DispArg::Str(nullptr).bNullStr);
    EXPECT_FALSE(host::DispArg::Str("").bNullStr);
    // Any nonzero number becomes TRUE, so 5 is stored as 1.
    EXPECT_EQ(host::DispArg::Bool(5).nValue, TRUE);
}

} // namespace
