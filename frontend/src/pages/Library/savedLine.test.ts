import { describe, expect, it } from "vitest";
import { splitSavedLine } from "./savedLine";

const english = (location: string) => `Saved to ${location}`;

describe("the saved line", () => {
  it.each<[string, (location: string) => string, string, [string, string, string, string, string]]>([
    ["a folder path", english, "/home/a/Clips/The hook (2).mp4", ["Saved to ", "/home/a/Clips/", "The ho", "ok (2).mp4", ""]],
    ["a Windows path", english, "C:\\Users\\a\\Videos\\Second take.mp4", ["Saved to ", "C:\\Users\\a\\Videos\\", "Secon", "d take.mp4", ""]],
    ["a name without a folder", english, "Clip.mp4", ["Saved to ", "", "", "Clip.mp4", ""]],
    ["a path ending in its folder", english, "/tmp/", ["Saved to ", "/tmp/", "", "", ""]],
    ["a name ending in characters outside the basic plane", english, "/a/clip 🎬🎬🎬🎬🎬🎬🎬🎬🎬.mp4", ["Saved to ", "/a/", "clip 🎬🎬🎬", "🎬🎬🎬🎬🎬🎬.mp4", ""]],
    ["a sentence that goes on after the path", (location) => `${location} saved`, "/a/b.jpg", ["", "/a/", "", "b.jpg", " saved"]],
    ["a sentence naming the path twice", (location) => `${location} (${location})`, "/a/b.jpg", ["", "/a/", "", "b.jpg", " (/a/b.jpg)"]],
    ["a sentence without the path", () => "Saved", "/a/b.jpg", ["Saved", "", "", "", ""]],
  ])("keeps the end of the file name apart in %s", (_name, sentence, path, [before, folder, nameHead, nameEnd, after]) => {
    expect(splitSavedLine(sentence, path)).toEqual({ before, folder, nameHead, nameEnd, after });
  });
});
