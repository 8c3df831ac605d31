// For the pages' code. What the start loads (the frame and Home) imports each
// control from its own file: this module would bring every control into it.
export { cn } from "./cn";
export { Button, buttonTones, type ButtonTone, type ButtonProps } from "./Button";
export { fieldClassName } from "./fieldClassName";
export { Field } from "./Field";
export { Input } from "./Input";
export { useFieldText } from "./fieldText";
export { TimecodeInput } from "./TimecodeInput";
export { Textarea } from "./Textarea";
export { Select, type SelectChangeEvent } from "./Select";
export { Badge } from "./Badge";
export { Card } from "./Card";
export { Progress } from "./Progress";
export { Switch } from "./Switch";
