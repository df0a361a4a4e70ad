// The engine's backlog service on its own, over parts made by the test: an engine made without a window has no
// stage, so the backlog never opens however many pages it holds, no layer is made for it, the column lays itself out
// on an empty screen, and a new backlog is made over no message layer.
#include "text/BackLogTestSupport.h"

#include "engine/CBacklogSettings.h"
#include "engine/CEngineBacklog.h"
#include "engine/CMessageTextState.h"
#include "engine/TagFamily.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavmere
{
namespace test
{
namespace
{

class EngineBacklogTest : public testing::CBackLogFixture
{
protected:
    std::shared_ptr<CStage> m_stage;
    CBacklogSettings m_settings;
    CMessageTextState m_text;
    std::shared_ptr<CEngineSound> m_sound;
    std::shared_ptr<CTavmereVariables> m_variables;
    std::unique_ptr<CTagFamilyRun> m_families;
    CEngineBacklog m_service{
        CEngineBacklog::CParts{m_stage, backlog, m_settings, m_text, m_sound, m_variables, m_families}};
};

TEST_F(EngineBacklogTest, WithoutAStageTheBacklogNeverOpensAndTheScreenIsEmpty)
{
    AddTextPage("あいう");
    AddTextPage("えお");
    ASSERT_EQ(backlog->GetPages().size(), 2u);
    EXPECT_TRUE(m_service.ShowLastPage()) << "nothing to show it on";
    EXPECT_FALSE(backlog->GetBoundLayer());
    EXPECT_EQ(backlog->GetDisplayedPageMin(), -1);
    m_service.MakeMessageLayer();
    EXPECT_TRUE(m_service.Step(true, false)) << "no layer is bound: the frame closes the backlog";
    m_service.Close();

    const IBackLogHost::CScreenArea area = m_service.GetScreenArea();
    EXPECT_EQ(area.width, 0);
    EXPECT_EQ(area.height, 0);
    EXPECT_EQ(area.offsetX, 0.0f);
    EXPECT_EQ(area.offsetY, 0.0f);

    const std::shared_ptr<CBackLog> fresh = m_service.NewBacklog();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->GetPages().empty());
    EXPECT_TRUE(fresh->ResetView()) << "a new backlog holds no page";
}

} // namespace
} // namespace test
} // namespace tavmere
