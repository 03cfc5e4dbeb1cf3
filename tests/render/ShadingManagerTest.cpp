/*
 * Loads small effect lists through the shading manager and checks which names it can find
 * afterwards, what Load returns and what reaches the log. The fixture starts graphics and writes
 * the effect files; each test then releases what is loaded, writes its own list.txt, loads it and
 * looks names up through effect handles. Release has to come before Load, so that the counts and
 * lookups reflect that list alone.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "GraphicsFixture.h"
#include "platform/gfx/Effect.h"
#include "render/EffectHandle.h"
#include "render/ShadingManager.h"

using rendertest::GraphicsTest;

namespace {

// The value ends up in mark, which lets a test tell which file an effect was loaded from; tint is
// declared shared, so effects can exchange it.
std::string GoodEffect(float value)
{
    return "shared float4 tint = {1, 1, 1, 1};\nfloat mark = " + std::to_string(value) +
           ";\ntechnique T { pass P { } }\n";
}

// Compiles but cannot link: the fragment shader calls a function that is declared only.
const char* kUnlinkable = R"(
glsl vertex vs
void main() { gl_Position = inPosition; }
endglsl
glsl fragment fs
vec4 nowhere();
void main() { qorFragColor = nowhere(); }
endglsl
technique Broken { pass P { VertexShader = vs; FragmentShader = fs; } }
)";

class ShadingListTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // assertion below would still run.
        if (IsSkipped()) return;
        ASSERT_TRUE(StartGraphics());
        m_dir.Write("fx/a.fx", GoodEffect(1));
        m_dir.Write("fx/b.fx", GoodEffect(2));
        m_dir.Write("fx/c.fx", GoodEffect(3));
        m_dir.Write("fx/broken.fx", "float4 x = {1, 2;\ntechnique T { pass P { } }\n");
        m_dir.Write("fx/unlinkable.fx", kUnlinkable);
        // Drops start-up messages, so log searches see only what the test itself caused.
        m_log.str("");
    }

    ShadingManager& Shading() { return m_graphics->GetShadingManager(); }
    bool Has(const char* name)
    {
        EffectHandle h;
        return Shading().Find(h, name);
    }
    // Gives -1 for an unknown name, which no effect written here uses as its mark.
    float Mark(const char* name)
    {
        EffectHandle h;
        float v = -1.0f;
        if (Shading().Find(h, name)) h->GetFloat("mark", v);
        return v;
    }
};

}  // namespace

TEST_F(ShadingListTest, CommentsBlankLinesAndSingleWordsLoadNothing)
{
    Shading().Release();
    // Only the last line loads: its first two words are name and path, and the rest is ignored.
    m_dir.Write("list.txt", ";a fx/a.fx\n\nlonely\n  \nb fx/b.fx extra words\n");
    EXPECT_TRUE(Shading().Load("list.txt"));
    EXPECT_EQ(Shading().Count(), 1u);
    EXPECT_FALSE(Has(";a"));
    EXPECT_FALSE(Has("a"));
    EXPECT_FALSE(Has("lonely"));
    EXPECT_TRUE(Has("b"));
}

TEST_F(ShadingListTest, ABrokenEffectBetweenTwoGoodOnesIsLoggedAndLeftOut)
{
    Shading().Release();
    m_dir.Write("list.txt", "a fx/a.fx\nbroken fx/broken.fx\nc fx/c.fx\n");
    EXPECT_TRUE(Shading().Load("list.txt"));
    EXPECT_TRUE(Has("a"));
    EXPECT_FALSE(Has("broken"));
    EXPECT_TRUE(Has("c"));
    EXPECT_NE(LogText().find("fx/broken.fx(1): expected ','"), std::string::npos) << LogText();
}

TEST_F(ShadingListTest, AnEffectWithoutAValidTechniqueEndsTheLoad)
{
    Shading().Release();
    m_dir.Write("list.txt", "a fx/a.fx\nnone fx/unlinkable.fx\nc fx/c.fx\n");
    // A compile error only skips its own line, but this failure stops the load: a stays, and c on
    // the following line is never reached.
    EXPECT_FALSE(Shading().Load("list.txt"));
    EXPECT_TRUE(Has("a"));
    EXPECT_FALSE(Has("none"));
    EXPECT_FALSE(Has("c"));
    EXPECT_NE(LogText().find("ERROR: Shader 'fx/unlinkable.fx' contains no valid techniques\n"), std::string::npos)
        << LogText();
}

TEST_F(ShadingListTest, LookupsReleaseAndANameListedTwice)
{
    Shading().Release();
    m_dir.Write("list.txt", "same fx/a.fx\nother fx/b.fx\nsame fx/c.fx\n");
    ASSERT_TRUE(Shading().Load("list.txt"));
    // Three lines leave two entries, since the second same replaces the first: its mark is 3 from
    // c.fx, not 1 from a.fx.
    EXPECT_EQ(Shading().Count(), 2u);
    EXPECT_EQ(Mark("same"), 3.0f);  // the later line wins

    // Shared values are one for all effects of the pool.
    EffectHandle same, other;
    ASSERT_TRUE(Shading().Find(same, "same"));
    ASSERT_TRUE(Shading().Find(other, "other"));
    same->SetVector("tint", Vector4(0.25f, 0.5f, 0.75f, 1.0f));
    Vector4 v;
    other->GetVector("tint", v);
    EXPECT_EQ(v, Vector4(0.25f, 0.5f, 0.75f, 1.0f));

    // An unknown name leaves the handle as it was.
    EffectHandle kept = same;
    EXPECT_FALSE(Shading().Find(kept, "missing"));
    EXPECT_EQ(kept.Get(), same.Get());

    Shading().Release();
    EXPECT_FALSE(Has("same"));
    EXPECT_FALSE(Has("other"));
    EXPECT_EQ(Shading().Count(), 0u);

    // A missing list or an empty path.
    EXPECT_FALSE(Shading().Load(""));
    EXPECT_FALSE(Shading().Load("nowhere.txt"));
    EXPECT_NE(LogText().find("ShadingManager::Load - Unable to load the file nowhere.txt;\n"), std::string::npos);
}
