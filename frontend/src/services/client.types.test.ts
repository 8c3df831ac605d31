import { describe, expectTypeOf, it } from "vitest";
import { api } from "./pageApi";
import type {
  DependencyStatus,
  Job,
  JobAnswer,
  JobsAnswer,
  PrepareInstallResult,
  ProcessClipsRequest,
  PublishRequest,
  SessionClip,
  SessionSummary,
  UpdateState,
  YoutubeAccountsResponse,
} from "./records";

// Checked by the type checker (npm run build); at run time these only
// build requests that are never sent.
describe("the api's types", () => {
  it("answer the records, or null for an empty answer", () => {
    expectTypeOf(api.job).returns.resolves.toEqualTypeOf<Job | null>();
    expectTypeOf(api.activeJobs).returns.resolves.toEqualTypeOf<JobsAnswer | null>();
    expectTypeOf(api.updatePrepareInstall).returns.resolves.toEqualTypeOf<PrepareInstallResult | null>();
    expectTypeOf(api.dependencies).returns.resolves.toEqualTypeOf<Record<string, DependencyStatus> | null>();
    expectTypeOf(api.processClips).returns.resolves.toEqualTypeOf<JobAnswer | null>();
  });

  it("answer the shared lists as read records, never null", () => {
    expectTypeOf(api.sessions).returns.resolves.toEqualTypeOf<{ sessions: SessionSummary[] }>();
    expectTypeOf(api.sessionClips).returns.resolves.toEqualTypeOf<{ clips: SessionClip[] }>();
    expectTypeOf(api.deleteSessionClip).returns.resolves.toEqualTypeOf<{ clips: SessionClip[] }>();
    expectTypeOf(api.youtubeStudioAccounts).returns.resolves.toEqualTypeOf<YoutubeAccountsResponse>();
    expectTypeOf(api.deleteYoutubeStudioAccount).returns.resolves.toEqualTypeOf<YoutubeAccountsResponse>();
  });

  it("answer the update state as read, never null", () => {
    for (const call of [api.updateState, api.updateProgress, api.updateCheck, api.updateDownload, api.updateCancel]) {
      expectTypeOf(call).returns.resolves.toEqualTypeOf<UpdateState>();
    }
  });

  it("refuse a wrong body", () => {
    const publish: PublishRequest = {
      session_id: "s1",
      clip_index: 0,
      account_id: "main",
      title: "t",
      description: "",
      tags: [],
      privacy_status: "private",
      trust_channel_defaults: null,
    };
    const render = {} as ProcessClipsRequest;
    const neverSent = () => {
      // @ts-expect-error the source address is missing
      void api.findHighlights({ num_clips: 3, subtitle_lang: "id", clip_duration: "off" });
      // @ts-expect-error the clip count is a number
      void api.findHighlights({ url: "u", num_clips: "3", subtitle_lang: "id", clip_duration: "off" });
      // @ts-expect-error no such privacy
      void api.youtubeStudioPublish({ ...publish, privacy_status: "friends" });
      // @ts-expect-error no such storage mode
      void api.saveStorage({ mode: "cloud" });
      // @ts-expect-error the test takes the R2 body only
      void api.testStorage({ mode: "local" });
      // @ts-expect-error a member the render request does not have
      void api.processClips({ ...render, add_music: true });
      // @ts-expect-error the settings travel as an object
      void api.saveConfig("dark");
    };
    expectTypeOf(neverSent).toBeFunction();
  });
});
