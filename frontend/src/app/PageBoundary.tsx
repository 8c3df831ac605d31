import { Component, type ErrorInfo, type ReactNode } from "react";
import { LateErrorPanel } from "../components/errors/LateErrorPanel";
import { failureText } from "../services/readers";

// The text the error panel classifies: with the error's name, so a fault in
// a page reads as a fault ("Something went wrong.") and the panel keeps its
// way back, which a bare sentence would lose.
export function faultText(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return `Error: ${failureText(error)}`;
}

export interface PageBoundaryProps {
  // A change of this value (another page) starts over with the children.
  resetKey: string;
  // What the way back does; the boundary starts over afterwards.
  onBack: () => void;
  backLabel: string;
  children?: ReactNode;
}

interface State {
  error: unknown;
  failedKey: string | null;
}

// One part of the window failing in render shows the error panel in its place;
// the frame, the rail and the other parts stay.
export class PageBoundary extends Component<PageBoundaryProps, State> {
  state: State = { error: null, failedKey: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error ?? new Error("unknown fault") };
  }

  static getDerivedStateFromProps(props: PageBoundaryProps, state: State): Partial<State> | null {
    if (state.error !== null && state.failedKey === null) return { failedKey: props.resetKey };
    if (state.error !== null && state.failedKey !== props.resetKey) return { error: null, failedKey: null };
    return null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("A part of the window failed", error, info.componentStack);
  }

  private back = () => {
    this.setState({ error: null, failedKey: null });
    this.props.onBack();
  };

  render() {
    if (this.state.error === null) return this.props.children;
    return (
      <div className="page-fault" data-testid="page-fault">
        <LateErrorPanel error={faultText(this.state.error)} onRetry={this.back} retryLabel={this.props.backLabel} />
      </div>
    );
  }
}
