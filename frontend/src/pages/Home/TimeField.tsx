import { TimecodeInput } from "../../components/ui/TimecodeInput";
import { displayTimecode, normalizeTimecode } from "../../services/timecode";

export interface TimeFieldProps {
  className?: string;
  label: string;
  // The name assistive technology reads, when the label alone is ambiguous.
  name?: string;
  helper: string;
  placeholder: string;
  value: string;
  onChange: (text: string) => void;
}

// A clip bound: typed freely, tidied when the field is left.
export function TimeField({ className, label, name, helper, placeholder, value, onChange }: TimeFieldProps) {
  return (
    <label className={className}>
      <span>{label}</span>
      <TimecodeInput
        aria-label={name ?? label}
        value={value}
        display={displayTimecode}
        placeholder={placeholder}
        onChange={(event) => onChange(event.target.value)}
        onBlur={(event) => {
          const tidy = normalizeTimecode(event.target.value);
          if (tidy !== null) onChange(tidy);
        }}
      />
      <small>{helper}</small>
    </label>
  );
}
